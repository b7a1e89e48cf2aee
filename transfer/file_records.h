// The site's file records: what was last sent or fetched of each file (fl)
// and where this program last left it on the server (fls), and the files
// chain indexed by path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "platform/store.h"
#include "platform/term.h"

namespace transfer {

// hour, minute, second, year, month, day
struct FileTime {
    int hour = 0, minute = 0, second = 0, year = 0, month = 1, day = 1;
    bool operator==(const FileTime&) const = default;
};
inline FileTime file_time(const plat::LocalTime& t) {
    return FileTime{t.hour, t.minute, t.second, t.year, t.month, t.day};
}

// fl(Status, RelPath, Hour, Minute, Second, Year, Month, Day, Size)
struct FileRecord {
    char status = 'U';
    std::string rel_path;
    FileTime time;
    std::uint64_t size = 0;
    bool operator==(const FileRecord&) const = default;
};
plat::Term fl_term(const FileRecord& r);
std::optional<FileRecord> fl_from_term(const plat::Term& t);

// Where this program last left a file on the server: the local clock when
// its transfer ended and the size the server then held; for a download also
// the time its listing showed. A record of its own beside fl, which readers
// of fl pass over.
// fls(RelPath, Hour, Minute, Second, Year, Month, Day, Size[, the listed
//     Hour, Minute, Second, Year, Month, Day])
struct ServerCopy {
    std::string rel_path;
    FileTime at;
    std::uint64_t size = 0;
    std::optional<FileTime> listed;  // as the server listed it, uncorrected
    bool operator==(const ServerCopy&) const = default;
};
plat::Term fls_term(const ServerCopy& c);
std::optional<ServerCopy> fls_from_term(const plat::Term& t);
// The server still holds that copy: the listed size is the one left there
// and, where the record keeps the listed time, the listed time is that one;
// else the listed time, corrected, no more than a minute after the transfer
// ended (listings and the time difference go by whole minutes).
bool server_copy_unchanged(const ServerCopy& c, std::uint64_t listed_size, const FileTime& listed,
                           const FileTime& corrected);

// Deletes the first fl record of chain with that path (case counts).
void files_record_drop(const std::string& chain, const std::string& rel_path);

// A site's files chain read once and indexed by path for a run; changes go
// to the chain at once and stay in the index.
class FilesIndex {
public:
    explicit FilesIndex(std::string chain);
    // The file records of the files right in one folder (relative to the
    // site's folder, "" for the folder itself) and nothing else: for reading
    // only, and never in step.
    static FilesIndex of_folder(std::string chain, const std::string& folder);
    // Some record of the path holds this time and size.
    bool unchanged(const std::string& rel_path, const FileTime& time, std::uint64_t size) const;
    // The letters of the path's records that hold this time and size, in chain order.
    std::vector<char> matching(const std::string& rel_path, const FileTime& time, std::uint64_t size) const;
    std::optional<FileRecord> find(const std::string& rel_path) const;
    void drop(const std::string& rel_path);
    // The path's first record dropped, r appended at the chain's end.
    void write(const FileRecord& r);
    std::optional<ServerCopy> server_copy(const std::string& rel_path) const;
    // The path's server copy record replaced in place, or appended.
    void write_server_copy(const ServerCopy& c);

    const std::string& chain() const { return chain_; }
    // The chain holds what the index holds: nothing but the index changed it
    // since it was read.
    bool in_step() const;

private:
    // A path's records as the index keeps them, the path only in the key:
    // a big site's index is the larger part of a run's memory.
    struct Entry {
        std::int64_t ref;
        char status;
        FileTime time;
        std::uint64_t size;
    };
    struct Copy {
        std::int64_t ref;
        FileTime at;
        std::uint64_t size;
        std::optional<FileTime> listed;
    };
    struct OfPath {
        std::vector<Entry> records;  // fl, in chain order
        std::optional<Copy> copy;    // fls
    };
    // Makes a change of the chain through the index: an index in step stays so.
    template <class Change>
    void change_chain(Change change);
    void add(const plat::Store::Record& rec);
    FilesIndex() = default;
    std::string chain_;
    std::unordered_map<std::string, OfPath> paths_;
    std::uint64_t generation_ = 0;  // the chain's, after the index's last change of it
    bool whole_ = true;             // holds the whole chain
};

// The site's whole files chain indexed, shared with the runs: read once and
// kept while nothing but the index changed the chain.
std::shared_ptr<const FilesIndex> site_records(const std::string& chain);
// What marking the files of one folder reads: the whole index while one is
// kept in step, else that folder's records alone.
std::shared_ptr<const FilesIndex> folder_records(const std::string& chain, const std::string& folder);

}  // namespace transfer
