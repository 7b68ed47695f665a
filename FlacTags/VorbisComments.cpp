// The Vorbis comments of a FLAC tag: the comment objects, the list
// operations, the block body parser and the building of the body to write.
#include <algorithm>

#include "FlacTags/FlacTag.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"

namespace FlacTags {

namespace {

const char* const kFixedVendor = "reference libFLAC 1.1.0 20030126";

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::uint32_t ReadLE32(Platform::TStream& source) {
    std::uint8_t bytes[4];
    source.ReadBuffer(bytes, sizeof bytes);
    return Platform::GetLE32(bytes);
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

TVorbisComment* TFlacTag::AddComment(const std::string& Name) {
    auto comment = std::make_unique<TVorbisComment>(this);
    comment->Name = Name;
    comment->Index = static_cast<std::int32_t>(Comments.size());
    Comments.push_back(std::move(comment));
    return Comments.back().get();
}

void TFlacTag::AddTextComment(const std::string& Name, const std::string& Value) {
    AddComment(Name)->SetAsText(Value);
}

void TFlacTag::SetText(const std::string& Name, const std::string& Value) {
    const std::string wanted = UpperAscii(Name);
    for (auto& comment : Comments) {
        if (UpperAscii(comment->Name) == wanted) {
            comment->SetAsText(Value);
            return;
        }
    }
    if (!Value.empty()) AddTextComment(Name, Value);
}

bool TFlacTag::DeleteComment(std::int32_t Index) {
    if (Index < 0 || Index >= static_cast<std::int32_t>(Comments.size())) return false;
    Comments.erase(Comments.begin() + Index);
    for (std::size_t i = 0; i < Comments.size(); ++i) Comments[i]->Index = static_cast<std::int32_t>(i);
    return true;
}

void TFlacTag::DeleteAllComments() { Comments.clear(); }

void TFlacTag::ReadVorbisComments(Platform::TStream& Source, bool ReadValues) {
    const std::uint32_t vendor_length = ReadLE32(Source);
    if (vendor_length > 0) Vendor = TextEncoding->GetString(Source.ReadBytes(vendor_length));
    const std::uint32_t count = ReadLE32(Source);
    HasComments = count > 0;
    // Every field takes at least its 4-byte length, so a false count ends at
    // the end of the body with EReadError.
    for (std::uint32_t i = 0; i < count; ++i) {
        // A length with its top bit set counts as negative: no field.
        const auto length = static_cast<std::int32_t>(ReadLE32(Source));
        if (length <= 0) continue;
        const auto bytes = Source.ReadBytes(static_cast<std::size_t>(length));
        if (!ReadValues) continue;
        const std::string text = TextEncoding->GetString(bytes);
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        TVorbisComment* comment = AddComment(UpperAscii(text.substr(0, equals)));
        const auto value = TextEncoding->GetBytes(std::string_view(text).substr(equals + 1));
        comment->Stream.WriteBuffer(value.data(), value.size());
        comment->Stream.SetPosition(0);
        comment->Format = 1;
    }
}

std::vector<std::uint8_t> TFlacTag::BuildCommentBody(bool& fields_written) {
    std::vector<std::uint8_t> fields;
    std::uint32_t count = 0;
    for (auto& comment : Comments) {
        const std::string value = comment->GetAsText();
        if (value.empty()) continue;
        const auto text = TextEncoding->GetBytes(comment->Name + "=" + value);
        Platform::PutLE32(fields, static_cast<std::uint32_t>(text.size()));
        fields.insert(fields.end(), text.begin(), text.end());
        ++count;
    }
    fields_written = !fields.empty();
    if (Vendor.empty()) Vendor = kFixedVendor;
    const auto vendor = TextEncoding->GetBytes(Vendor);
    std::vector<std::uint8_t> body;
    body.reserve(8 + vendor.size() + fields.size());
    Platform::PutLE32(body, static_cast<std::uint32_t>(vendor.size()));
    body.insert(body.end(), vendor.begin(), vendor.end());
    Platform::PutLE32(body, count);
    body.insert(body.end(), fields.begin(), fields.end());
    return body;
}

}  // namespace FlacTags
