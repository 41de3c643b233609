// How an imported category's worker tells the plug-in's main thread that a
// fetch has finished, and the HTTP request it makes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace chronotal {

class TaskCategory;

// Called on the worker's thread after every fetch with the category's serial;
// the plug-in posts its thread message 1039 from here. Unset: nobody hears.
using CategoryNotifier = std::function<void(uint64_t serial)>;
void SetCategoryNotifier(CategoryNotifier notifier);

// How long removing an Internet category waits for its worker to end before
// leaving it to finish on its own with a warning (by default two seconds).
// The tests wait as long as they wait for any event, so that a machine busy
// with other work does not read as a worker that cannot stop.
void SetCategoryStopWait(unsigned ms);
unsigned CategoryStopWait();

// One GET of an imported calendar: the HTTP status, or -1 (no answer), -2 (a
// bad address), -3 (the secure channel failed), -4 (no connection), -5 (the
// host name is unknown). The body is bounded (kMaxCalendarBytes).
int HttpFetch(const std::string& url, std::string& out, const void* abort);
constexpr size_t kMaxCalendarBytes = size_t(32) << 20;
// The user agent of the fetches.
constexpr char kFetchUserAgent[] = "Lectavo Chronotal";

}  // namespace chronotal
