// Files, folders, the program folder, the clock and the program's output device.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The folder of the running program; tests may point it elsewhere.
std::string program_folder();
void set_program_folder(const std::string& path);
std::string path_join(const std::string& folder, const std::string& name);

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const LocalTime&) const = default;
};
// Local wall-clock time; injectable for tests.
LocalTime now_local();
void set_clock(std::function<LocalTime()> clock);  // empty restores the system clock
// Milliseconds since an arbitrary start (monotonic); injectable too.
std::uint64_t tick_count();
void set_tick_source(std::function<std::uint64_t()> ticks);

struct FileInfo {
    std::string name;
    bool is_dir = false;
    bool is_link = false;  // a symbolic link, reported as itself and never followed
    bool is_regular = false;  // a regular file, or a symbolic link to one (then with its size and time)
    std::uint64_t size = 0;
    LocalTime mtime;  // last change, local time
};

bool file_exists(const std::string& path);
bool dir_exists(const std::string& path);
std::optional<FileInfo> file_info(const std::string& path);
// A plain file at path itself (a link is not followed), nullopt for anything else.
std::optional<FileInfo> plain_file_info(const std::string& path);
// Entries of a folder, in the order the file system gives them; nullopt when
// the folder cannot be read.
std::optional<std::vector<FileInfo>> list_dir(const std::string& folder);
// Why a folder cannot be read: 7000 + the system's error number (7002 when
// it can be opened after all, as a folder gone in the meantime reads).
int folder_read_error(const std::string& folder);
bool make_dir(const std::string& path, unsigned mode);  // false when it exists or fails
bool remove_dir(const std::string& path);               // empty folders only
bool remove_file(const std::string& path);  // a link itself, never what it points to

// Wildcard test for file-type masks: case-insensitive, '*' any run, '?' one
// character, "*.*" matches every name.
bool wildcard_match(std::string_view mask, std::string_view name);

// A text file opened for appending (created with mode 0600 when missing);
// every "\n" written is stored as CR LF.
class TextFile {
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    bool open_append(const std::string& path);
    bool is_open() const { return fd_ >= 0; }
    bool write(std::string_view text);  // false when the write failed
    bool flush();
    bool truncate();                    // empties the file
    std::int64_t size() const;          // -1 when unknown
    bool close();

private:
    int fd_ = -1;
    std::string path_;
};

// The program's current output device: text written with output_write lands
// where the sink sends it (the log file once the main window made it so).
void set_output_sink(std::function<void(std::string_view)> sink);
void output_write(std::string_view text);

}  // namespace plat
