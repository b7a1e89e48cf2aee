// The reader that keeps the store's flushes from committing, and records
// spoiled behind the store's back, for tests.
#include <sqlite3.h>

#include "platform/store.h"
#include "platform/testing.h"

namespace plat {

StoreWriteBlock::StoreWriteBlock(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    // A read transaction holds the shared lock until it ends.
    sqlite3_exec(db, "BEGIN; SELECT count(*) FROM chains;", nullptr, nullptr, nullptr);
    db_ = db;
}

StoreWriteBlock::~StoreWriteBlock() {
    if (!db_) return;
    auto* db = static_cast<sqlite3*>(db_);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::uint64_t store_commits() { return store_commits_made(); }

void set_store_check_wait_hook(std::function<void()> hook) { store_check_wait_hook_set(std::move(hook)); }

bool store_record_text_set(const std::string& path, std::int64_t ref, const std::string& text) {
    sqlite3* db = nullptr;
    bool done = false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "UPDATE records SET term = ?1 WHERE ref = ?2", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, ref);
        done = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return done;
}

}  // namespace plat
