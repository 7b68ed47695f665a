/*
 * Fills an item's value from text through the encoding of its owning tag, which must still exist.
 */
#include "ApeTags/ApeFrame.h"

#include "ApeTags/ApeTag.h"

namespace ApeTags {

bool TAPEv2Frame::SetAsText(const std::string& text) {
    Stream.Clear();
    Stream.WriteBytes(Tag->TextEncoding->GetBytes(text));
    Stream.SetPosition(0);
    Format = TAPEv2FrameKind::fkText;
    return true;
}

}  // namespace ApeTags
