/*
 * Gives each test a folder of its own and exact access to the bytes in its files. Creating a
 * TempDir makes the folder and its destructor removes it, even when a test returns early; the
 * helpers open files in binary mode, so CRLF and LF reach the comparisons unchanged on Windows
 * too.
 */
#pragma once
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(std::u8string_view leaf = u8"tiverlank-test") {
    // Process ids come round again (quickly under Wine), so a random part keeps runs apart.
    static std::atomic<int> counter{0};
    // Drawn once per process; the counter tells apart the folders within it. Process 42 with run
    // 17 gets tiverlank-test-42-17-0, then tiverlank-test-42-17-1.
    static const unsigned run = std::random_device{}();
    path_ = std::filesystem::temp_directory_path() /
            (std::u8string(leaf) + u8"-" + Ascii(std::to_string(Pid())) + u8"-" + Ascii(std::to_string(run)) + u8"-" +
             Ascii(std::to_string(counter++)));
    std::filesystem::create_directories(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // Read-only files a test left behind cannot be removed on Windows until they are writable again.
    std::error_code ec;
    // The overloads taking ec keep filesystem errors from being thrown out of the destructor.
    // increment resets ec, so one refused file does not end the walk.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                   ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  static std::u8string Ascii(const std::string& s) { return std::u8string(s.begin(), s.end()); }
  static long Pid();
  std::filesystem::path path_;
};

// A file that cannot be opened reads as empty.
inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Counts direct entries, folders included, without going deeper.
inline std::size_t FilesIn(const std::filesystem::path& folder) {
  using std::filesystem::directory_iterator;
  return static_cast<std::size_t>(std::distance(directory_iterator(folder), directory_iterator()));
}

#ifdef _WIN32
#include <process.h>
inline long TempDir::Pid() { return _getpid(); }
#else
#include <unistd.h>
inline long TempDir::Pid() { return static_cast<long>(getpid()); }
#endif
