#include "platform/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_map>

namespace plat {

namespace {

// What marks a file as one of our stores, and the layout it was written in.
constexpr const char* k_marker_key = "store";
constexpr const char* k_marker_value = "brisklane-chains";
constexpr const char* k_format_key = "format";
constexpr const char* k_format_value = "1";

constexpr const char* k_schema =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
    // AUTOINCREMENT: a re-created chain goes after every other chain, and a
    // deleted record's reference never comes back for another record.
    "CREATE TABLE chains(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE records(ref INTEGER PRIMARY KEY AUTOINCREMENT,"
    " chain INTEGER NOT NULL REFERENCES chains(id), pos INTEGER NOT NULL,"
    " term TEXT NOT NULL, UNIQUE(chain, pos));";

enum Q : int {
    q_chain_id,
    q_chain_insert,
    q_chain_names,
    q_walk,
    q_first,
    q_matching,
    q_get,
    q_max_pos,
    q_append,
    q_prepend,
    q_replace,
    q_remove,
    q_drop_if_empty,
    q_chain_clear,
    q_chain_drop,
    q_begin,
    q_commit,
    q_count
};

constexpr std::array<const char*, q_count> k_sql = {
    "SELECT id FROM chains WHERE name = ?1",
    "INSERT INTO chains(name) VALUES(?1)",
    "SELECT name FROM chains ORDER BY id",
    "SELECT r.ref, r.term FROM records r JOIN chains c ON r.chain = c.id"
    " WHERE c.name = ?1 ORDER BY r.pos",
    "SELECT r.ref, r.term FROM records r JOIN chains c ON r.chain = c.id"
    " WHERE c.name = ?1 ORDER BY r.pos LIMIT 1",
    "SELECT r.ref, r.term FROM records r JOIN chains c ON r.chain = c.id"
    " WHERE c.name = ?1 AND r.term GLOB ?2 AND NOT (?3 <> '' AND r.term GLOB ?3) ORDER BY r.pos",
    "SELECT r.term, c.name FROM records r JOIN chains c ON r.chain = c.id WHERE r.ref = ?1",
    "SELECT COALESCE(MAX(pos), 0) FROM records WHERE chain = ?1",
    // A plain insert: one that reads the table it writes goes through a
    // temporary table each time.
    "INSERT INTO records(chain, pos, term) VALUES(?1, ?3, ?2)",
    "INSERT INTO records(chain, pos, term)"
    " SELECT ?1, COALESCE(MIN(pos), 0) - 1, ?2 FROM records WHERE chain = ?1",
    "UPDATE records SET term = ?2 WHERE ref = ?1 RETURNING chain",
    "DELETE FROM records WHERE ref = ?1 RETURNING chain",
    "DELETE FROM chains WHERE id = ?1 AND NOT EXISTS (SELECT 1 FROM records WHERE chain = ?1)",
    "DELETE FROM records WHERE chain = ?1",
    "DELETE FROM chains WHERE id = ?1",
    "BEGIN",
    "COMMIT",
};

// The open file with its cached statements.
struct Db {
    sqlite3* db = nullptr;
    std::string path;
    std::array<sqlite3_stmt*, q_count> stmts{};
    bool in_txn = false;  // changes collect in one open transaction from open to close
    int lock_fd = -1;     // holds the exclusive lock on the file while it is open
    // The records' check that goes on beside an open, and the open's error it
    // found; read only once the thread is joined.
    std::thread checker;
    std::optional<RunError> check_error;
    void check_join() noexcept {
        if (checker.joinable()) checker.join();
    }
    // Chain ids looked up since a chain last went away (or a rollback), 0
    // for a chain that was not there: every append asks for its chain's id.
    std::unordered_map<std::string, std::int64_t> chain_ids;
    // The last place in each chain whose id is known, for appending.
    std::unordered_map<std::int64_t, std::int64_t> last_pos;
    // The generation of each chain changed since the whole store last was.
    std::unordered_map<std::int64_t, std::uint64_t> changed_at;
    std::unordered_map<std::string, std::uint64_t> records_read;  // by chain name

    static std::uint64_t next_generation() {
        static std::uint64_t last = 0;
        return ++last;
    }
    void changed(std::int64_t chain) { changed_at[chain] = next_generation(); }
    // The generation of every chain that is not there; a chain going away changes it.
    std::uint64_t absent = next_generation();
    // The generation of the chains changed by nothing since the store was
    // opened or any chain may have changed (a rollback).
    std::uint64_t whole = next_generation();

    // Forgets ids, places and generations: any chain may have changed.
    void forget_all() {
        chain_ids.clear();
        last_pos.clear();
        changed_at.clear();
        absent = next_generation();
        whole = next_generation();
    }
    // The chain of this id is no more: its name may come back under a new id.
    void chain_gone(std::int64_t chain) {
        absent = next_generation();
        chain_ids.clear();
        last_pos.erase(chain);
    }

    ~Db() { shut(); }

    // Closes without committing: an open transaction is rolled back.
    void shut() noexcept {
        // First: the check reads the file under the locks the close ends.
        check_join();
        for (auto*& st : stmts) {
            sqlite3_finalize(st);
            st = nullptr;
        }
        if (db) sqlite3_close_v2(db);
        db = nullptr;
        // Last: closing another descriptor of the file earlier would drop
        // the database's own record locks.
        if (lock_fd >= 0) ::close(lock_fd);
        lock_fd = -1;
    }

    [[noreturn]] void fail(int code, const std::string& what) {
        std::string msg = "data file " + path + ": " + what;
        if (db) msg += ": " + std::string(sqlite3_errmsg(db));
        // Some errors end the transaction; keep changes collecting until the next flush.
        if (db && in_txn && sqlite3_get_autocommit(db)) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        throw RunError(code, msg);
    }

    void check_open() {
        if (!db) throw RunError(err_store_io, "data file " + path + ": closed");
    }

    sqlite3_stmt* stmt(Q q) {
        check_open();
        if (!stmts[q] &&
            sqlite3_prepare_v3(db, k_sql[q], -1, SQLITE_PREPARE_PERSISTENT, &stmts[q], nullptr) !=
                SQLITE_OK)
            fail(err_store_io, "cannot prepare");
        return stmts[q];
    }

    void exec(const char* sql, int code) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(code, sql);
    }
};

// One use of a cached statement; resets it however the use ends.
class Query {
public:
    Query(Db& s, Q q) : s_(s), st_(s.stmt(q)) {}
    ~Query() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(int n, std::int64_t v) {
        if (sqlite3_bind_int64(st_, n, v) != SQLITE_OK) s_.fail(err_store_io, "cannot bind");
        return *this;
    }
    Query& bind(int n, const std::string& v) {
        if (sqlite3_bind_text(st_, n, v.data(), int(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            s_.fail(err_store_io, "cannot bind");
        return *this;
    }
    // true while there is a row
    bool step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        s_.fail(err_store_io, "cannot read or write");
    }
    void run() {
        while (step()) {
        }
    }
    std::int64_t integer(int col) { return sqlite3_column_int64(st_, col); }
    // Valid until the next step.
    std::string_view view(int col) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(st_, col))) : std::string_view();
    }
    std::string text(int col) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string(p, std::size_t(sqlite3_column_bytes(st_, col))) : std::string();
    }

private:
    Db& s_;
    sqlite3_stmt* st_;
};

std::optional<std::int64_t> find_chain(Db& s, const std::string& chain) {
    if (auto it = s.chain_ids.find(chain); it != s.chain_ids.end()) {
        if (it->second == 0) return std::nullopt;
        return it->second;
    }
    Query q(s, q_chain_id);
    q.bind(1, chain);
    std::int64_t id = q.step() ? q.integer(0) : 0;  // ids start at 1
    s.chain_ids.emplace(chain, id);
    if (id == 0) return std::nullopt;
    return id;
}

// Counts the read in `read`, the count of the record's chain.
Term read_term(Db& s, std::uint64_t& read, std::string_view text) {
    ++read;
    auto t = Term::parse(text);
    if (!t) throw RunError(err_store_format, "data file " + s.path + ": record is not a term: " + std::string(text));
    return std::move(*t);
}

// One program at a time: a second opener is refused before it reads or
// writes anything, so it can change nothing.
void lock_exclusive(Db& s, const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw RunError(err_store_open, "data file " + path + ": cannot open: " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        ::close(fd);
        throw RunError(err_store_open, "data file " + path + ": in use by another program: " + std::strerror(e));
    }
    s.lock_fd = fd;
}

// The open error of a connection the library did not open (`db` may hold why).
RunError unopened(const std::string& path, sqlite3* db) {
    return RunError(err_store_open,
                    "data file " + path + ": cannot open" + (db ? ": " + std::string(sqlite3_errmsg(db)) : std::string()));
}

void connect(Db& s, const std::string& path) {
    s.path = path;
    if (s.lock_fd < 0) lock_exclusive(s, path);
    // A connection is used by one thread only: no lock around each call, and
    // no count of the library's memory kept under a lock of its own (a
    // setting the library takes only before its first use).
    static const bool unlocked = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)unlocked;
    if (sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw unopened(path, s.db);
}

// Reads one meta value; nullopt when the file is not a database or has no such table or key.
std::optional<std::string> meta_value(Db& s, const char* key) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(s.db, "SELECT value FROM meta WHERE key = ?1", -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        if (rc == SQLITE_NOTADB || rc == SQLITE_ERROR || rc == SQLITE_CORRUPT) return std::nullopt;
        s.fail(err_store_open, "cannot read");
    }
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    rc = sqlite3_step(st);
    std::optional<std::string> v;
    if (rc == SQLITE_ROW) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (p) v = std::string(p);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) return std::nullopt;
        s.fail(err_store_open, "cannot read");
    }
    return v;
}

void put_meta(Db& s, const char* key, const char* value) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(s.db, "INSERT INTO meta(key, value) VALUES(?1, ?2)", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, value, -1, SQLITE_STATIC);
        rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) s.fail(err_store_io, "cannot write its marker");
}

// What the open checks before the program relies on the file: that changes
// can be written (the file and the journal next to it), that the tables are
// there with their columns, and that every record reads as a term.
void check_writable(Db& s) {
    struct stat st {};
    // A file marked read-only stays read-only, also for a user the system
    // would let write it anyway.
    if (sqlite3_db_readonly(s.db, "main") != 0 || ::fstat(s.lock_fd, &st) != 0 || (st.st_mode & 0222) == 0)
        throw RunError(err_store_open, "data file " + s.path + ": read-only");
    // A change that is rolled back makes the journal without touching the file.
    s.exec("PRAGMA journal_mode=DELETE", err_store_open);
    s.exec("BEGIN IMMEDIATE", err_store_open);
    int rc = sqlite3_exec(s.db, "INSERT INTO meta(key, value) VALUES('write check', '')", nullptr, nullptr, nullptr);
    std::string why = rc == SQLITE_OK ? std::string() : sqlite3_errmsg(s.db);
    sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw RunError(err_store_open, "data file " + s.path + ": cannot write: " + why);
}

// Connects to one of our stores with its tables; its records are not read yet.
void connect_store(Db& s, const std::string& path) {
    connect(s, path);
    if (meta_value(s, k_marker_key) != std::string(k_marker_value))
        throw RunError(err_store_format, "data file " + path + ": not a data file");
    if (meta_value(s, k_format_key) != std::string(k_format_value))
        throw RunError(err_store_format, "data file " + path + ": unknown format");
    for (const char* sql : {"SELECT id, name FROM chains LIMIT 0", "SELECT ref, chain, pos, term FROM records LIMIT 0"}) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(s.db, sql, -1, &st, nullptr);
        sqlite3_finalize(st);
        if (rc != SQLITE_OK) throw RunError(err_store_format, "data file " + s.path + ": its tables are missing");
    }
}

// Reads every record of the file open in `db` once and keeps none: the
// first that is not a term, or a read that fails, is the open's error.
std::optional<RunError> records_error(sqlite3* db, const std::string& path) {
    // The check runs inside the library's own loop over the table, one call
    // of it for the whole file: the first record that is not a term comes
    // back, or none.
    auto is_term = [](sqlite3_context* c, int, sqlite3_value** v) {
        auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v[0]));
        std::string_view text = p ? std::string_view(p, std::size_t(sqlite3_value_bytes(v[0]))) : std::string_view();
        sqlite3_result_int(c, Term::well_formed(text) ? 1 : 0);
    };
    auto unreadable = [&] {
        return RunError(err_store_format, "data file " + path + ": cannot read its records: " + sqlite3_errmsg(db));
    };
    sqlite3_stmt* st = nullptr;
    if (sqlite3_create_function(db, "bl_is_term", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                is_term, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT term FROM records WHERE NOT bl_is_term(term) LIMIT 1", -1, &st, nullptr) !=
            SQLITE_OK) {
        auto e = unreadable();
        sqlite3_finalize(st);
        return e;
    }
    int rc = sqlite3_step(st);
    std::optional<RunError> e;
    if (rc == SQLITE_ROW) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string shown = p ? std::string(p, std::size_t(sqlite3_column_bytes(st, 0))) : std::string();
        e = RunError(err_store_format, "data file " + path + ": record is not a term: " + shown);
    } else if (rc != SQLITE_DONE) {
        e = unreadable();
    }
    sqlite3_finalize(st);
    return e;
}

// The records' check on a read-only connection of its own, in a thread of
// its own; the store's connection goes on meanwhile. Only a commit needs the
// file to itself, and every commit waits for the check first.
void check_beside(Db& s) {
    s.checker = std::thread([&s] {
        std::optional<RunError> e;
        sqlite3* db = nullptr;
        try {
            if (sqlite3_open_v2(s.path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
                e = unopened(s.path, db);
            } else {
                // Each page is read once: no cache to fill. Only memory rides on it.
                sqlite3_exec(db, "PRAGMA cache_size=16", nullptr, nullptr, nullptr);
                e = records_error(db, s.path);
            }
        } catch (...) {
            e = RunError(err_store_format, "data file " + s.path + ": cannot read its records");
        }
        sqlite3_close_v2(db);
        s.check_error = std::move(e);
    });
}

void start(Db& s) {
    // A rollback journal next to the file, never a write-ahead log.
    s.exec("PRAGMA journal_mode=DELETE", err_store_open);
    // Deleted records are overwritten, so a password moved out of a record
    // does not linger in the file's free pages.
    s.exec("PRAGMA secure_delete=ON", err_store_open);
    s.exec("BEGIN", err_store_open);
    s.in_txn = true;
}

}  // namespace

struct Store::Impl : Db {};

Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::uint64_t Store::chain_generation(const std::string& chain) const {
    auto id = find_chain(*impl_, chain);
    if (!id) return impl_->absent;
    auto it = impl_->changed_at.find(*id);
    return it == impl_->changed_at.end() ? impl_->whole : it->second;
}

Store::~Store() = default;

std::unique_ptr<Store> Store::open(const std::string& path) {
    auto impl = std::make_unique<Impl>();
    connect_store(*impl, path);
    if (auto e = records_error(impl->db, path)) throw *e;
    check_writable(*impl);
    start(*impl);
    return std::unique_ptr<Store>(new Store(std::move(impl)));
}

std::unique_ptr<Store> Store::open_checking(const std::string& path) {
    auto impl = std::make_unique<Impl>();
    connect_store(*impl, path);
    // Before the check starts: the write check's journal comes and goes
    // while nothing else reads the file.
    check_writable(*impl);
    check_beside(*impl);
    start(*impl);
    return std::unique_ptr<Store>(new Store(std::move(impl)));
}

namespace {
std::function<void()>& check_wait_hook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void store_check_wait_hook_set(std::function<void()> hook) { check_wait_hook() = std::move(hook); }

void Store::wait_checked() {
    Impl& s = *impl_;
    if (s.checker.joinable() && check_wait_hook()) check_wait_hook()();
    s.check_join();
    if (s.check_error) throw *s.check_error;
}

std::unique_ptr<Store> Store::create(const std::string& path) {
    // O_EXCL: never take over a file that is already there.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw RunError(err_store_open, "data file " + path + ": cannot create: " + std::strerror(errno));
    bool mode_ok = ::fchmod(fd, 0600) == 0;  // whatever the umask
    ::close(fd);
    try {
        if (!mode_ok) throw RunError(err_store_open, "data file " + path + ": cannot set its mode");
        auto impl = std::make_unique<Impl>();
        connect(*impl, path);
        start(*impl);
        impl->exec(k_schema, err_store_io);
        put_meta(*impl, k_marker_key, k_marker_value);
        put_meta(*impl, k_format_key, k_format_value);
        impl->exec("COMMIT", err_store_io);
        impl->exec("BEGIN", err_store_io);
        return std::unique_ptr<Store>(new Store(std::move(impl)));
    } catch (...) {
        ::unlink(path.c_str());
        ::unlink((path + "-journal").c_str());
        throw;
    }
}

namespace {
std::uint64_t commits_made = 0;  // each waits for the disk
}  // namespace

std::uint64_t store_commits_made() { return commits_made; }

void Store::flush() {
    Impl& s = *impl_;
    wait_checked();
    try {
        { Query(s, q_commit).run(); }
        ++commits_made;
        Query(s, q_begin).run();
    } catch (...) {
        // A failed commit may have rolled back on its own.
        s.forget_all();
        throw;
    }
}

void Store::rollback() {
    Impl& s = *impl_;
    s.forget_all();
    s.check_open();
    if (!sqlite3_get_autocommit(s.db)) s.exec("ROLLBACK", err_store_io);
    s.exec("BEGIN", err_store_io);
}

void Store::close() {
    Impl& s = *impl_;
    s.forget_all();
    s.check_open();
    try {
        wait_checked();
        Query(s, q_commit).run();
    } catch (...) {
        s.shut();
        throw;
    }
    s.shut();
}

std::vector<std::string> Store::chain_names() const {
    std::vector<std::string> names;
    Query q(*impl_, q_chain_names);
    while (q.step()) names.push_back(q.text(0));
    return names;
}

bool Store::chain_exists(const std::string& chain) const {
    return find_chain(*impl_, chain).has_value();
}

std::vector<Store::Record> Store::walk(const std::string& chain) const {
    std::vector<Record> out;
    Query q(*impl_, q_walk);
    q.bind(1, chain);
    std::uint64_t& read = impl_->records_read[chain];
    while (q.step()) out.push_back(Record{q.integer(0), read_term(*impl_, read, q.view(1))});
    return out;
}

void Store::each(const std::string& chain, const std::function<void(const Record&)>& visit) const {
    Query q(*impl_, q_walk);
    q.bind(1, chain);
    // One record kept for the visits: a chain of plain records (a site's
    // file records) is read without making a term of each.
    Record rec{0, Term()};
    std::uint64_t& read = impl_->records_read[chain];
    while (q.step()) {
        rec.ref = q.integer(0);
        const std::string_view text = q.view(1);
        if (Term::parse_flat(text, rec.term)) ++read;
        else rec.term = read_term(*impl_, read, text);
        visit(rec);
    }
}

void Store::each_matching(const std::string& chain, const std::string& match, const std::string& except,
                          const std::function<void(const Record&)>& visit) const {
    Query q(*impl_, q_matching);
    q.bind(1, chain).bind(2, match).bind(3, except);
    std::uint64_t& read = impl_->records_read[chain];
    while (q.step()) visit(Record{q.integer(0), read_term(*impl_, read, q.view(1))});
}

std::string Store::glob_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '*' || c == '?' || c == '[') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<Store::Record> Store::first(const std::string& chain) const {
    Query q(*impl_, q_first);
    q.bind(1, chain);
    if (!q.step()) return std::nullopt;
    return Record{q.integer(0), read_term(*impl_, impl_->records_read[chain], q.view(1))};
}

std::optional<Store::Ref> Store::first_ref(const std::string& chain) const {
    Query q(*impl_, q_first);
    q.bind(1, chain);
    if (!q.step()) return std::nullopt;
    return q.integer(0);
}

bool Store::first_text(const std::string& chain, const std::function<void(std::string_view)>& read) const {
    Query q(*impl_, q_first);
    q.bind(1, chain);
    if (!q.step()) return false;
    ++impl_->records_read[chain];
    read(q.view(1));
    return true;
}

bool Store::calls_locked() const {
    sqlite3_int64 used = 0, highest = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &highest, 0);
    return sqlite3_db_mutex(impl_->db) != nullptr || highest > 0;
}

std::uint64_t Store::records_read(const std::string& chain) const {
    auto it = impl_->records_read.find(chain);
    return it == impl_->records_read.end() ? 0 : it->second;
}

std::optional<Term> Store::get(Ref ref) const {
    Query q(*impl_, q_get);
    q.bind(1, ref);
    if (!q.step()) return std::nullopt;
    return read_term(*impl_, impl_->records_read[q.text(1)], q.view(0));
}

namespace {

Store::Ref insert(Db& s, const std::string& chain, const Term& t, Q where) {
    std::string text = t.to_text();
    auto id = find_chain(s, chain);
    if (!id) {
        { Query(s, q_chain_insert).bind(1, chain).run(); }
        id = sqlite3_last_insert_rowid(s.db);
        s.chain_ids[chain] = *id;
    }
    s.changed(*id);
    if (where == q_append) {
        auto at = s.last_pos.find(*id);
        if (at == s.last_pos.end()) {
            Query q(s, q_max_pos);
            q.bind(1, *id);
            at = s.last_pos.emplace(*id, q.step() ? q.integer(0) : 0).first;
        }
        Query(s, q_append).bind(1, *id).bind(2, text).bind(3, at->second + 1).run();
        ++at->second;
    } else {
        Query(s, where).bind(1, *id).bind(2, text).run();
    }
    return sqlite3_last_insert_rowid(s.db);
}

}  // namespace

Store::Ref Store::append(const std::string& chain, const Term& t) { return insert(*impl_, chain, t, q_append); }

Store::Ref Store::prepend(const std::string& chain, const Term& t) { return insert(*impl_, chain, t, q_prepend); }

void Store::replace(Ref ref, const Term& t) {
    std::string text = t.to_text();
    std::optional<std::int64_t> chain;
    {
        Query q(*impl_, q_replace);
        q.bind(1, ref).bind(2, text);
        while (q.step()) chain = q.integer(0);
    }
    if (!chain)
        throw RunError(err_store_ref, "data file " + impl_->path + ": no record " + std::to_string(ref));
    impl_->changed(*chain);
}

void Store::remove(Ref ref) {
    std::optional<std::int64_t> chain;
    {
        Query q(*impl_, q_remove);
        q.bind(1, ref);
        while (q.step()) chain = q.integer(0);
    }
    if (!chain)
        throw RunError(err_store_ref, "data file " + impl_->path + ": no record " + std::to_string(ref));
    impl_->changed(*chain);
    // A chain lives only while it holds records.
    Query(*impl_, q_drop_if_empty).bind(1, *chain).run();
    if (sqlite3_changes(impl_->db) != 0) impl_->chain_gone(*chain);
}

bool Store::delete_chain(const std::string& chain) {
    auto id = find_chain(*impl_, chain);
    if (!id) return false;
    impl_->changed(*id);
    impl_->chain_gone(*id);
    { Query(*impl_, q_chain_clear).bind(1, *id).run(); }
    Query(*impl_, q_chain_drop).bind(1, *id).run();
    return true;
}

}  // namespace plat
