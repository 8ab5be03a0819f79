#pragma once

// What sets one temporary of a file apart from another. Internal to the platforms' file code.

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace settings {

// Six letters or digits, others at each call. Unpredictable enough for names that are created exclusively
// anyway; reads no device, so it cannot fail.
inline std::string randomLetters() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::minstd_rand random(static_cast<std::minstd_rand::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^
        std::hash<std::thread::id>()(std::this_thread::get_id())));
    std::string name(6, ' ');
    for (char& letter : name)
        letter = letters[random() % (sizeof letters - 1)];
    return name;
}

} // namespace settings
