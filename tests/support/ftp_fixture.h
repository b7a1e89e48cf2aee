// The FTP layer's test fixture: the layer set up with a debug callback that
// records every log text and hands it to log_message, the log file
// captured, and an owner window that takes the answers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/log.h"
#include "core/temp_folder.h"
#include "ftp/ftp.h"
#include "platform/files.h"
#include "platform/gui.h"
#include "tests/support/ftp_servers.h"

namespace ftp_test {

class FtpTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        // The layer reaches a local file by its path only inside the
        // program's own "_temp": the test's files are there.
        program_ = std::make_unique<TempDir>("ftp");
        ASSERT_FALSE(program_->path().empty());
        plat::set_program_folder(program_->path());
        std::filesystem::create_directory(core::temp_folder());
        // The servers, under users of their own, reach their roots below.
        for (const std::string& d : {program_->path(), core::temp_folder()})
            std::filesystem::permissions(d, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                std::filesystem::perms::others_exec);
        dir_ = std::make_unique<TempDir>("ftp", core::temp_folder());
        ASSERT_FALSE(dir_->path().empty());
        core::global_facts().log.close();
        ASSERT_TRUE(core::global_facts().log.open_append(*dir_ / "test.log"));
        owner_ = std::make_unique<Owner>();
        ftp::ftplay_setup(
            [this](const std::string& t) {
                debug_.push_back(t);
                core::log_message(t);
            },
            10);
    }
    void TearDown() override {
        ftp::ftplay_shutdown();
        owner_.reset();
        core::global_facts().log.close();
        plat::process_pending();
    }

    const std::string& dir() const { return dir_->path(); }
    std::string path(const std::string& name) const { return *dir_ / name; }
    std::string log_file() const { return read_file(*dir_ / "test.log"); }

    // Opens a control connection and waits for its connect answer.
    ftp::Conn open(std::uint16_t port, const std::string& host = "127.0.0.1") {
        std::size_t n = owner_->answers.size();
        ftp::ftplay_open(host, port, owner_->window(), ftp::ftplay_answer_msg);
        if (!owner_->wait(n + 1)) return 0;
        const auto& a = owner_->answers[n];
        if (a.second.rfind("connect ", 0) != 0) return 0;
        return a.first;
    }

    // Runs f and gives the next `count` answers that are not progress.
    std::vector<std::string> answers_of(const std::function<void()>& f, std::size_t count = 1) {
        std::size_t from = owner_->answers.size(), finals = owner_->finals;
        f();
        pump_until([&] { return owner_->finals >= finals + count; }, 60000);
        return owner_->final_since(from);
    }
    std::string answer_of(const std::function<void()>& f) {
        auto a = answers_of(f, 1);
        return a.empty() ? "(none)" : a.front();
    }

    bool logged(const std::string& text) const {
        for (const auto& d : debug_)
            if (d == text) return true;
        return false;
    }

    std::unique_ptr<TempDir> program_;
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<Owner> owner_;
    std::vector<std::string> debug_;
};

inline bool starts(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Lines of the layer's debug log: a command sent, a reply received.
inline std::string sent_line(const std::string& text = "") {
    return core::log_level_prefix(core::LogLevel::sent) + text;
}
inline std::string reply_line(const std::string& text = "") {
    return core::log_level_prefix(core::LogLevel::received) + text;
}

}  // namespace ftp_test
