/*
 * Judges a file twice, by its name alone and by its bytes alone, and answers yes when either
 * verdict is a kind that runs code. Both verdicts come from Qt's MIME database and are held
 * against one fixed list.
 */
#include "platform/mime.h"

#include <QMimeDatabase>
#include <QString>

namespace plat {

namespace {

bool runs_code(const QMimeType& t) {
    static const char* const kinds[] = {"application/x-executable",  "application/x-sharedlib",
                                        "application/x-shellscript", "application/x-desktop",
                                        "application/x-ms-dos-executable", "application/x-msdownload",
                                        "application/x-msi",         "application/x-java-archive",
                                        "application/x-pie-executable", "application/vnd.microsoft.portable-executable",
                                        "application/x-perl",        "text/x-python",
                                        "application/javascript",    "application/x-ruby"};
    if (!t.isValid()) return false;
    // inherits also accepts descendants, so a type derived from a listed one matches without an
    // entry of its own.
    for (const char* k : kinds)
        if (t.inherits(QString::fromLatin1(k))) return true;
    return false;
}

}  // namespace

bool file_runs_code(const std::string& path) {
    QMimeDatabase db;
    const QString p = QString::fromStdString(path);
    // The content is looked at only when the name gave no match.
    return runs_code(db.mimeTypeForFile(p, QMimeDatabase::MatchExtension)) ||
           runs_code(db.mimeTypeForFile(p, QMimeDatabase::MatchContent));
}

}  // namespace plat
