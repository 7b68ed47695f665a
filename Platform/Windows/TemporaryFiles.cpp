#include "Platform/TemporaryFiles.h"

#include <windows.h>

#include <random>
#include <vector>

#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/WideText.h"

namespace Platform {

namespace {

constexpr int kUniqueTries = 100;

// Creates the file, never opening anything that stands there (CREATE_NEW
// does not follow a link either), and holds it with no sharing, so that no
// other save takes it for a leftover while this one writes it.
HANDLE OpenNew(const std::string& path) {
    return CreateFileW(WideSystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether an OpenNew failed because the name is taken. A folder that stands
// there is refused as access denied, as is a file that is being deleted.
bool NameTaken(DWORD error, const std::string& path) {
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return true;
    return error == ERROR_ACCESS_DENIED && GetFileAttributesW(WideSystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string UniquePart(std::mt19937& random) {
    static constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kCharacters - 2);
    std::string unique(kTemporaryUniqueLength, ' ');
    for (char& c : unique) c = kCharacters[pick(random)];
    return unique;
}

// Settles the file at path when it is a leftover of ours: a file on a disk
// (not a folder, not a link, not a device) that nobody holds open. The
// open asks for no sharing, so a file that a running save holds (or that
// anyone has open) fails with a sharing violation and stays; the file that
// is removed is the one that was opened, through its handle.
bool SettleIfLeftover(const std::string& path, const TLeftoverDecision& decide) {
    HANDLE file = CreateFileW(WideSystemPath(path).c_str(), GENERIC_READ | DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    TFileStream leftover(file, path);
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
        return false;
    if (decide(leftover) != TLeftoverAction::Remove) return false;
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

bool RemoveIfLeftover(const std::string& path) {
    try {
        return SettleIfLeftover(path, RemoveUnlessJournal);
    } catch (const Exception&) {
        return false;  // a leftover that cannot be opened or read stays
    }
}

}  // namespace

TFileHandle CreateTemporaryFileFor(const std::string& path, std::string& created_path) {
    created_path = TemporaryPathFor(path);
    HANDLE file = OpenNew(created_path);
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    bool taken = file == INVALID_HANDLE_VALUE && NameTaken(error, created_path);
    // A leftover of a killed run under the first name is ours to take away.
    if (taken && RemoveIfLeftover(created_path)) {
        file = OpenNew(created_path);
        error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        taken = file == INVALID_HANDLE_VALUE && NameTaken(error, created_path);
    }
    if (taken) {
        // Something else stands there (a folder, a link, a file someone
        // holds, a save that still runs): it stays, and the name is made
        // unique.
        std::mt19937 random(std::random_device{}());
        for (int tries = 0; taken && tries < kUniqueTries; ++tries) {
            created_path = UniqueTemporaryPathFor(path, UniquePart(random));
            file = OpenNew(created_path);
            error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
            taken = file == INVALID_HANDLE_VALUE && NameTaken(error, created_path);
        }
    }
    if (file == INVALID_HANDLE_VALUE)
        throw EFCreateError(FileErrorMessage("Cannot create", created_path, static_cast<int>(error)));
    return file;
}

void SettleLeftoverTemporaryFiles(const std::string& path, const TLeftoverDecision& decide) {
    const std::string folder = ExtractFilePath(path);
    const std::string target_name = ExtractFileName(path);
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW(WideSystemPath(folder + "*").c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> leftovers;
    do {
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const std::string name = Utf8FromWide(entry.cFileName);
        if (IsTemporaryNameFor(target_name, name)) leftovers.push_back(folder + name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    for (const auto& leftover : leftovers) SettleIfLeftover(leftover, decide);
}

}  // namespace Platform
