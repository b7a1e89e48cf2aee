// The data file: a store of named chains of records, kept in one SQLite file.
// Opened only when it exists and is one of our stores.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/term.h"

namespace plat {

class Store {
public:
    using Ref = std::int64_t;
    struct Record {
        Ref ref;
        Term term;
    };

    // Opens an existing store file; throws RunError (err_store_open,
    // err_store_format) when it is missing or not a store.
    static std::unique_ptr<Store> open(const std::string& path);
    // Opens as open does, but the reading of every record goes on beside the
    // caller, on a connection of its own, while the store is used: a caller
    // with other work to do at start-up waits for it with `wait_checked`
    // before it relies on the file. Nothing is committed before the check
    // passed.
    static std::unique_ptr<Store> open_checking(const std::string& path);
    // Waits for the check of open_checking; throws its open error (as open
    // would have) when a record is not a term or the file cannot be read.
    // On a store that `open` opened it returns at once.
    void wait_checked();
    // Makes a new, empty store file (mode 0600). Only the data-file tools and
    // tests create stores; the program never does. Fails if the file exists.
    static std::unique_ptr<Store> create(const std::string& path);

    // Closes without committing: changes since the last flush are dropped.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    void flush();  // commits every change so far
    // Drops every change since the last flush (after a flush that failed).
    void rollback();
    void close();  // commits and closes; further calls throw

    // Chain names in store order (the order in which chains were created).
    std::vector<std::string> chain_names() const;
    bool chain_exists(const std::string& chain) const;
    // The records of a chain in order; a snapshot, so deleting while walking is safe.
    std::vector<Record> walk(const std::string& chain) const;
    // The records of a chain in order, one at a time, each valid during its
    // visit only: visit must not change the store.
    void each(const std::string& chain, const std::function<void(const Record&)>& visit) const;
    // Those records of a chain whose text form matches the GLOB pattern
    // `match` and not `except` (empty: none is left out), in order, as each
    // visits them: the rows are picked without reading the others as terms.
    void each_matching(const std::string& chain, const std::string& match, const std::string& except,
                       const std::function<void(const Record&)>& visit) const;
    // The text as a GLOB pattern matching just that text.
    static std::string glob_literal(std::string_view text);
    // The chain's first record, read as one row; nullopt for a missing chain.
    std::optional<Record> first(const std::string& chain) const;
    // Its reference alone, the record not read.
    std::optional<Ref> first_ref(const std::string& chain) const;
    // Its text form, for a reader that makes its own values of it: handed
    // to `read` as it stands in the file's row, valid during the call only
    // (a big site's tree is not copied first). False for a missing chain.
    bool first_text(const std::string& chain, const std::function<void(std::string_view)>& read) const;
    std::optional<Term> get(Ref ref) const;  // nullopt once deleted

    Ref append(const std::string& chain, const Term& t);   // creates the chain when absent
    Ref prepend(const std::string& chain, const Term& t);  // in front of the first record
    void replace(Ref ref, const Term& t);                  // keeps reference and place
    void remove(Ref ref);
    bool delete_chain(const std::string& chain);  // false when there is no such chain

    // Changes whenever the chain's records change (or a rollback drops
    // changes), and no two stores ever share one: what was read of the chain
    // at one generation holds while it lasts.
    std::uint64_t chain_generation(const std::string& chain) const;

    // How many records of the chain were read (parsed into terms) since the
    // store was opened: what the tests of the readers' costs count.
    std::uint64_t records_read(const std::string& chain) const;
    // Whether the library takes a lock around the store's calls, or counts
    // its memory under one: one thread only uses the store, so it never
    // should.
    bool calls_locked() const;

private:
    struct Impl;
    explicit Store(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The commits the stores' flushes have made so far in this process.
std::uint64_t store_commits_made();
// Called as a caller starts waiting for an open_checking's check that has
// not been waited for yet; for tests.
void store_check_wait_hook_set(std::function<void()> hook);

}  // namespace plat
