// The data-file tools: a store built from a readable source text, and the
// same text dumped back from a store.
//
// Source text, one item a line: blank lines and lines starting with "#" are
// skipped; `chain "NAME"` (NAME a quoted text) starts a chain; every other
// line is one record in term text form, appended to the current chain. A
// chain comes into being with its first record.
#pragma once

#include <string>

// Builds a new store at out_path from source_text. False, with a message in
// error naming the line, when the text is wrong or the file cannot be made;
// an existing file is never overwritten, and a failed build leaves no file.
bool build_data_file(const std::string& source_text, const std::string& out_path, std::string& error);

// Every chain and record of the store at path, in store order, as source text.
// Throws plat::RunError when the file cannot be opened or read.
std::string dump_data_file(const std::string& path);
