#include "Platform/SaveRoute.h"

#include "Platform/FileSystem.h"
#include "Platform/ReadUpTo.h"
#include "Platform/ReplacementFile.h"
#include "Platform/SharedBlocks.h"
#include "Platform/TemporaryFiles.h"

namespace Platform {

void TFileSnapshot::Check(TFileStream& file) const {
    if (Size >= 0 && file.Size() != Size) throw EFileChanged();
    if (Bytes.empty()) return;
    std::vector<std::uint8_t> now(Bytes.size());
    file.SetPosition(Offset);
    if (ReadUpTo(file, now.data(), now.size()) != now.size() || now != Bytes) throw EFileChanged();
}

void WriteInPlaceWith(const std::string& path, const TFileSnapshot& expected,
                      const std::function<void(TFileStream& file)>& write) {
    TFileStream file(path, FileOpenMode::ReadWrite);
    expected.Check(file);
    RemoveLeftoverTemporaryFiles(ResolvedPath(path));
    file.SetPosition(0);
    write(file);
    file.Flush();
}

void WriteInPlace(const std::string& path, const TFileSnapshot& expected, std::int64_t offset,
                  std::span<const std::uint8_t> bytes, std::int64_t cut_at) {
    WriteInPlaceWith(path, expected, [&](TFileStream& file) {
        file.SetPosition(offset);
        file.WriteBuffer(bytes.data(), bytes.size());
        if (cut_at >= 0) file.SetSize(cut_at);
    });
}

void RewriteFileWith(const std::string& path, const TFileSnapshot& expected,
                     const std::function<void(TFileStream& old_file, TFileStream& new_file)>& write) {
    // The exclusive open is the check that nobody else holds the file; it is
    // kept for the whole rewrite, so no other save of ours can start on it.
    TFileStream old(path, FileOpenMode::Exclusive);
    expected.Check(old);
    TReplacementFile replacement(path);
    old.SetPosition(0);
    write(old, replacement.Stream());
    replacement.Commit();
}

namespace {

void WritePieces(TFileStream& old, TFileStream& out, std::span<const TPiece> pieces) {
    for (const TPiece& piece : pieces) {
        if (!piece.FromOldFile) {
            out.WriteBuffer(piece.Bytes.data(), piece.Bytes.size());
            continue;
        }
        old.SetPosition(piece.Offset);
        out.CopyFrom(old, piece.Count == TPiece::kToEnd ? old.Size() - piece.Offset : piece.Count);
    }
}

}  // namespace

void RewriteFile(const std::string& path, const TFileSnapshot& expected, std::span<const TPiece> pieces) {
    RewriteFileWith(path, expected, [&](TFileStream& old, TFileStream& out) { WritePieces(old, out, pieces); });
}

void RewriteFile(const std::string& path, const TFileSnapshot& expected, const TRewriteLayout& layout) {
    RewriteFileWith(path, expected, [&](TFileStream& old, TFileStream& out) {
        const std::vector<TPiece> pieces = layout(SharedBlockSize(old, out));
        old.SetPosition(0);
        WritePieces(old, out, pieces);
    });
}

}  // namespace Platform
