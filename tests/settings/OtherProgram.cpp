// Another program at work beside the settings file, as every Windows machine has them; the tests start it
// while they save.
//
//   other_program hold FILE MILLISECONDS EVENT
//       Opens FILE for reading, shared for reading and writing but not for deleting (what fopen and most
//       programs ask), sets the named EVENT, holds the file that long, and ends.
//   other_program scan FOLDER MILLISECONDS EVENT
//       An on-access scanner: sets EVENT once it watches FOLDER, then opens each file created, renamed into
//       or written there, shared for reading only, and holds it that long. Runs until ended.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

void signal(const wchar_t* name) {
    const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
    SetEvent(event);
    CloseHandle(event);
}

int hold(const wchar_t* file, DWORD milliseconds, const wchar_t* ready) {
    const HANDLE held = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open the file: error %lu\n", GetLastError());
        return 1;
    }
    signal(ready);
    Sleep(milliseconds);
    CloseHandle(held);
    return 0;
}

// Opens the file as soon as whoever is writing it lets others read (for up to 200 ms), and holds it.
void scanOne(const std::wstring& file, DWORD milliseconds) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const HANDLE scanned = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (scanned != INVALID_HANDLE_VALUE) {
            Sleep(milliseconds);
            CloseHandle(scanned);
            return;
        }
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return; // gone already
        Sleep(1);
    }
}

int scan(const std::wstring& folder, DWORD milliseconds, const wchar_t* ready) {
    const HANDLE watched = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (watched == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot watch the folder: error %lu\n", GetLastError());
        return 1;
    }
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
            signal(ready);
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
            scanOne(file, milliseconds);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: other_program hold FILE MILLISECONDS EVENT | scan FOLDER MILLISECONDS EVENT\n");
        return 2;
    }
    const DWORD milliseconds = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
    if (std::wcscmp(argv[1], L"hold") == 0)
        return hold(argv[2], milliseconds, argv[4]);
    if (std::wcscmp(argv[1], L"scan") == 0)
        return scan(argv[2], milliseconds, argv[4]);
    return 2;
}
