// Binary file streams and the file operations of transfers: bytes are read
// and written as they are (no line-end conversion). Failures are numbered
// run-time errors: 7000 + the system error number for an open, create,
// rename or remove that fails, and the stream's own numbers below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace plat {

class DirHandle;

enum StreamErr : int {
    err_sys_base = 7000,       // + errno
    err_stream_open = 1101,    // the stream is open already
    err_short_read = 1111,     // fewer bytes than asked for
    err_name_too_long = 1135,  // a folder part longer than 255 characters
};

class BinFile {
public:
    BinFile() = default;
    ~BinFile();
    BinFile(const BinFile&) = delete;
    BinFile& operator=(const BinFile&) = delete;

    // Each throws RunError; a stream already open gives 1101.
    void open_read(const std::string& path);
    void open_write(const std::string& path);   // empties or creates (mode 0600)
    void open_append(const std::string& path);  // creates when missing (mode 0600)
    // Creates a file of a unique name in folder ("folder/" + temp_name_start + "XXXXXX",
    // mode 0600) and keeps it open for writing; gives the name. A download
    // gives it its final mode with set_mode before it takes the target's place.
    std::string open_temp(const std::string& folder, const std::string& prefix);
    // The same in a folder held open; gives the new file's plain name.
    std::string open_temp(const DirHandle& folder, const std::string& prefix);
    // Opens the plain file of that name in a folder held open for reading,
    // never through a link: false, nothing opened, when the name is a link
    // or something other than a plain file. Throws RunError (7000 + errno).
    bool open_read(const DirHandle& folder, const std::string& name);
    bool is_open() const { return fd_ >= 0; }
    // Reads n bytes; fewer are there: 1111.
    std::vector<std::uint8_t> read(std::size_t n);
    // Reads up to n bytes (fewer only at the end).
    std::vector<std::uint8_t> read_some(std::size_t n);
    // Reads up to n bytes at pos into `into`, the position left where it
    // is; gives how many (fewer only at the end).
    std::size_t read_at(std::uint64_t pos, std::uint8_t* into, std::size_t n) const;
    void write(const std::uint8_t* data, std::size_t n);
    void write(const std::vector<std::uint8_t>& data) { write(data.data(), data.size()); }
    std::uint64_t position() const;
    void seek(std::uint64_t pos);
    void seek_end();
    std::uint64_t size() const;
    bool eof() const;
    // Gives the open file these permission bits; false when that failed.
    bool set_mode(unsigned mode);
    void close();  // no effect on a closed stream
    // Closes and throws RunError (7000 + errno) when the last writes failed.
    void close_checked();
    const std::string& path() const { return path_; }

private:
    friend int descriptor_of(const BinFile& f);  // for the sockets, which send a file's bytes from it
    void open(const std::string& path, int flags);
    int fd_ = -1;
    std::string path_;
};

[[noreturn]] void raise_sys(int err, const std::string& what);

// Renames from over to (to may exist); throws 7000 + errno.
void rename_over(const std::string& from, const std::string& to);
// Creates every missing folder of path; throws 7000 + errno, or 1135.
void make_dirs(const std::string& path);
// Removes a file; a missing one is no error when missing_ok.
void remove_path(const std::string& path, bool missing_ok);
// A small file whole, or by lines (LF or CR LF ends a line).
std::string read_whole(const std::string& path);
// The rest of an open file.
std::string read_whole(BinFile& f);
std::vector<std::string> read_lines(const std::string& path);
// A name in folder that no file has now (as open_temp gives); the file
// is created empty (mode 0600) so no one else takes the name.
std::string unique_temp_name(const std::string& folder, const std::string& prefix);
// How the temporary file names of kind ("part" for a download, "copy")
// begin: with the program's own name, which no user file has by chance.
std::string temp_name_start(std::string_view kind);
// A name open_temp gives a download or a copy: what such a transfer leaves
// when the program is killed in its middle. Nothing else is one.
bool leftover_name(std::string_view name);
// The folder part of a "/" path ("" when it has none).
std::string folder_of(const std::string& path);

}  // namespace plat
