// Another program at work beside the settings file, as every Windows machine has them; the tests start it
// while they save. It lets go of a file when the test says so, never after a time of its own, so that what
// a test sees does not depend on how fast the machine is.
//
//   other_program hold FILE ACCESS SHARING NAME
//       Opens FILE for ACCESS (read, or read-write), shared for SHARING (none, read, or read-write: never
//       for deleting), sets the named event NAME-ready, holds the file until NAME-release is set, and ends.
//   other_program scan FOLDER NAME
//       An on-access scanner: sets NAME-ready once it watches FOLDER, then opens each file created, renamed
//       into or written there, shared for reading only; while it holds one, NAME-holding is set. It lets go
//       when NAME-release is set, and then sets NAME-released. Runs until ended.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// One of the named events the test made, by the name's last part.
HANDLE event(const std::wstring& name, const wchar_t* part) {
    return OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, (name + L"-" + part).c_str());
}

int hold(const wchar_t* file, const std::wstring& access, const std::wstring& sharing,
         const std::wstring& name) {
    const DWORD desired = access == L"read-write" ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const DWORD shared = sharing == L"read-write" ? FILE_SHARE_READ | FILE_SHARE_WRITE
                         : sharing == L"read"     ? FILE_SHARE_READ
                                                  : 0;
    const HANDLE held =
        CreateFileW(file, desired, shared, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open the file: error %lu\n", GetLastError());
        return 1;
    }
    SetEvent(event(name, L"ready"));
    WaitForSingleObject(event(name, L"release"), INFINITE);
    CloseHandle(held);
    return 0;
}

// Opens the file as soon as whoever is writing it lets others read, and holds it until released.
void scanOne(const std::wstring& file, HANDLE holding, HANDLE release, HANDLE released) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const HANDLE scanned = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (scanned != INVALID_HANDLE_VALUE) {
            SetEvent(holding);
            WaitForSingleObject(release, INFINITE);
            ResetEvent(holding);
            CloseHandle(scanned);
            SetEvent(released);
            return;
        }
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return; // gone already
        Sleep(1);
    }
}

int scan(const std::wstring& folder, const std::wstring& name) {
    const HANDLE watched = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (watched == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot watch the folder: error %lu\n", GetLastError());
        return 1;
    }
    const HANDLE holding = event(name, L"holding");
    const HANDLE release = event(name, L"release");
    const HANDLE released = event(name, L"released");
    std::vector<DWORD> buffer(16384);
    const DWORD changes =
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
    bool signalled = false;
    for (;;) {
        // The first call starts the watch; changes made while a file is held are kept for the next one.
        OVERLAPPED watch{};
        watch.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!ReadDirectoryChangesW(watched, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(DWORD)),
                                   FALSE, changes, nullptr, &watch, nullptr)) {
            std::fprintf(stderr, "cannot read the folder's changes: error %lu\n", GetLastError());
            return 1;
        }
        if (!signalled) {
            SetEvent(event(name, L"ready"));
            signalled = true;
        }
        DWORD size = 0;
        if (!GetOverlappedResult(watched, &watch, &size, TRUE))
            return 1;
        CloseHandle(watch.hEvent);
        std::vector<std::wstring> files;
        for (auto* entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer.data()); size > 0;
             entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(reinterpret_cast<const char*>(entry) +
                                                                      entry->NextEntryOffset)) {
            if (entry->Action != FILE_ACTION_REMOVED && entry->Action != FILE_ACTION_RENAMED_OLD_NAME) {
                const std::wstring file =
                    folder + L"\\" + std::wstring(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
                if (files.empty() || files.back() != file)
                    files.push_back(file);
            }
            if (entry->NextEntryOffset == 0)
                break;
        }
        for (const std::wstring& file : files)
            scanOne(file, holding, release, released);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 6 && std::wcscmp(argv[1], L"hold") == 0)
        return hold(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 4 && std::wcscmp(argv[1], L"scan") == 0)
        return scan(argv[2], argv[3]);
    std::fprintf(stderr, "usage: other_program hold FILE read|read-write none|read|read-write NAME\n"
                         "       other_program scan FOLDER NAME\n");
    return 2;
}
