/*
 * Runs the program with standard output and error both sent to output.txt in the given directory,
 * and waits for it to end with no time limit. It then reads that file back whole and deletes it. A
 * marker string stands in for the output when the file cannot be created or the process does not
 * start.
 */
#include "RunProgram.h"

#include <windows.h>

#include <fstream>
#include <iterator>

// Output goes through a file: simpler than a pipe, and a child's helper processes cannot hold it open.
std::string runProgramIn(const std::string& directory, const std::string& program) {
    const std::string outputPath = directory + "\\output.txt";
    // The handle is made inheritable, and CreateProcessA is passed TRUE for inheritance, so the
    // child can write through it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return "<no output file>";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    // CreateProcessA may write into the command-line buffer, so it is a mutable string rather than
    // a literal.
    std::string commandLine = "\"" + program + "\"";
    const BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        directory.c_str(), &startup, &process);
    // The parent's handle is closed right after the start, whether or not it succeeded; the child
    // writes through its own inherited copy.
    CloseHandle(output);
    if (!started)
        return "<not started>";
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    std::ifstream in(outputPath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DeleteFileA(outputPath.c_str());
    return text;
}
