// The Vorbis comments of a FLAC tag model: the comment objects, the list
// operations, and the block body read and built through the shared comment
// list codec.
#include <algorithm>

#include "FlacTags/FlacTagModel.h"
#include "OggTags/VorbisCommentCodec.h"

namespace FlacTags {

namespace {

const char* const kFixedVendor = "reference libFLAC 1.1.0 20030126";

// Text to the bytes of a field, and back.
std::string Encode(const Platform::TEncoding& encoding, std::string_view text) {
    const auto bytes = encoding.GetBytes(text);
    return {bytes.begin(), bytes.end()};
}

std::string Decode(const Platform::TEncoding& encoding, const std::string& bytes) {
    return encoding.GetString(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

bool TVorbisComment::SetAsText(const std::string& text) {
    if (text.empty()) return Tag->DeleteComment(Index);
    Stream.Clear();
    const auto bytes = Tag->TextEncoding->GetBytes(text);
    Stream.WriteBuffer(bytes.data(), bytes.size());
    Stream.SetPosition(0);
    Format = 1;
    return true;
}

std::string TVorbisComment::GetAsText() {
    if (Format != 1) return {};
    std::vector<std::uint8_t> bytes = Stream.Bytes();
    for (auto& b : bytes)
        if (b < 0x20 && b != 0x0D && b != 0x0A) b = 0x20;
    Stream.SetPosition(0);
    return Tag->TextEncoding->GetString(bytes);
}

TVorbisComment* TFlacTagModel::AddComment(const std::string& Name) {
    auto comment = std::make_unique<TVorbisComment>(this);
    comment->Name = Name;
    comment->Index = static_cast<std::int32_t>(Comments.size());
    Comments.push_back(std::move(comment));
    return Comments.back().get();
}

void TFlacTagModel::AddTextComment(const std::string& Name, const std::string& Value) {
    AddComment(Name)->SetAsText(Value);
}

void TFlacTagModel::SetText(const std::string& Name, const std::string& Value) {
    const std::string wanted = Platform::UpperAscii(Name);
    for (auto& comment : Comments) {
        if (Platform::UpperAscii(comment->Name) == wanted) {
            comment->SetAsText(Value);
            return;
        }
    }
    if (!Value.empty()) AddTextComment(Name, Value);
}

bool TFlacTagModel::DeleteComment(std::int32_t Index) {
    if (Index < 0 || Index >= static_cast<std::int32_t>(Comments.size())) return false;
    Comments.erase(Comments.begin() + Index);
    for (std::size_t i = 0; i < Comments.size(); ++i) Comments[i]->Index = static_cast<std::int32_t>(i);
    return true;
}

void TFlacTagModel::DeleteAllComments() { Comments.clear(); }

// The body runs from Source's position to its end (the walk hands over the
// block's own bytes); Source is left behind the comment list. A length that
// runs past the end raises EReadError before the tag is changed.
void TFlacTagModel::ReadVorbisComments(Platform::TStream& Source, bool ReadValues) {
    const std::int64_t start = Source.Position();
    const auto body = Source.ReadBytes(static_cast<std::size_t>(Source.Remaining()));
    const OggTags::TVorbisCommentParse parse = OggTags::ParseVorbisComments(body.data(), body.size());
    Source.SetPosition(start + static_cast<std::int64_t>(parse.End));

    if (!parse.Comments.Vendor.empty()) Vendor = Decode(*TextEncoding, parse.Comments.Vendor);
    HasComments = parse.DeclaredCount > 0;
    if (!ReadValues) return;
    for (const auto& field : parse.Comments.Fields) {
        TVorbisComment* comment = AddComment(Platform::UpperAscii(Decode(*TextEncoding, field.Name)));
        const auto value = TextEncoding->GetBytes(Decode(*TextEncoding, field.Value));
        comment->Stream.WriteBuffer(value.data(), value.size());
        comment->Stream.SetPosition(0);
        comment->Format = 1;
    }
}

std::vector<std::uint8_t> TFlacTagModel::BuildCommentBody(bool& fields_written) {
    OggTags::TVorbisComments list;
    for (auto& comment : Comments) {
        const std::string value = comment->GetAsText();
        if (value.empty()) continue;
        list.Fields.push_back({Encode(*TextEncoding, comment->Name), Encode(*TextEncoding, value)});
    }
    fields_written = !list.Fields.empty();
    if (Vendor.empty()) Vendor = kFixedVendor;
    list.Vendor = Encode(*TextEncoding, Vendor);
    return OggTags::BuildVorbisComments(list);
}

}  // namespace FlacTags
