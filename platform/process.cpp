// The process starter over QProcess: argument lists only, the output kept
// from a pipe, the end posted to a window through the event loop.
#include "platform/process.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

#include "platform/loop.h"

namespace plat {
namespace {

// Each started process has an entry in one table, keyed by its id. process_start adds it once the
// program is up, the QProcess signals and the calls below look it up by id, and process_forget
// alone removes it, so a process that has ended keeps its output until then.
struct Running {
    std::unique_ptr<QProcess> proc;
    std::string output;
    Win notify = no_win;
};

struct ProcessFacts {
    std::map<ProcessId, Running> running;
    // Raised before use, so the first id is 1 and 0 stays free to mean failure; a failed start
    // uses up a number too.
    ProcessId last = 0;
};
ProcessFacts& facts() {
    static ProcessFacts f;
    return f;
}

Running* find_process(ProcessId p) {
    auto it = facts().running.find(p);
    return it == facts().running.end() ? nullptr : &it->second;
}

// Reading empties QProcess's buffer, so repeated calls append only what is new.
void drain(ProcessId p) {
    Running* r = find_process(p);
    if (!r || !r->proc) return;
    QByteArray b = r->proc->readAllStandardOutput();
    r->output.append(b.constData(), static_cast<std::size_t>(b.size()));
}

}  // namespace

ProcessId process_start(Win notify, const std::vector<std::string>& argv) {
    app_init();
    if (argv.empty() || argv[0].empty()) return 0;
    auto proc = std::make_unique<QProcess>();
    QStringList args;
    for (std::size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
    proc->setProgram(QString::fromStdString(argv[0]));
    proc->setArguments(args);
    proc->setStandardInputFile(QProcess::nullDevice());
    proc->setStandardErrorFile(QProcess::nullDevice());
    const ProcessId id = ++facts().last;
    QProcess* q = proc.get();
    QObject::connect(q, &QProcess::readyReadStandardOutput, q, [id] { drain(id); });
    // Drains before posting, so the window finds the output complete when it hears of the end. A
    // normal exit with code 3 posts 3, a crash -1.
    QObject::connect(q, &QProcess::finished, q, [id](int code, QProcess::ExitStatus st) {
        drain(id);
        Running* r = find_process(id);
        if (!r) return;
        const std::intptr_t status = st == QProcess::NormalExit ? code : -1;
        if (alive(r->notify)) post_native(r->notify, nm_process_ended, id, status);
    });
    q->start(QIODevice::ReadOnly);
    // Blocks for up to ten seconds; on failure the QProcess is destroyed here and no entry is
    // made.
    if (!q->waitForStarted(10000)) return 0;
    facts().running[id] = Running{std::move(proc), {}, notify};
    return id;
}

bool process_running(ProcessId p) {
    Running* r = find_process(p);
    return r && r->proc && r->proc->state() != QProcess::NotRunning;
}

// Drains first, to include bytes whose signal has not been handled yet. An unknown id gives an
// empty string, just as a silent process does.
std::string process_output(ProcessId p) {
    drain(p);
    Running* r = find_process(p);
    return r ? r->output : std::string();
}

void process_kill(ProcessId p) {
    Running* r = find_process(p);
    if (r && r->proc && r->proc->state() != QProcess::NotRunning) r->proc->kill();
}

void process_forget(ProcessId p) {
    auto it = facts().running.find(p);
    if (it == facts().running.end()) return;
    std::unique_ptr<QProcess> proc = std::move(it->second.proc);
    facts().running.erase(it);
    if (!proc) return;
    // The wait below can emit finished; with the handlers gone, nothing is posted.
    proc->disconnect();
    if (proc->state() != QProcess::NotRunning) {
        proc->kill();
        proc->waitForFinished(5000);
    }
}

}  // namespace plat
