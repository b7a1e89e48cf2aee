// The program's heap, set up before the toolkit starts.
#pragma once

namespace plat {

// Grows the heap once by a stretch that large pages may back, and keeps it:
// a big site's trees and records are hundreds of thousands of small blocks,
// and a page fault for every 4 KiB of them cost more than reading them.
// Blocks up to 32 MiB come from the heap (a password check takes 7 MiB).
// Called once, first thing.
void heap_for_large_pages();

}  // namespace plat
