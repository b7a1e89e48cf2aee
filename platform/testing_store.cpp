// The reader that keeps the store's flushes from committing, for tests.
#include <sqlite3.h>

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

}  // namespace plat
