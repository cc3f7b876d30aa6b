/*
 * Writes one line per call to standard error, stamped in UTC; one static lock keeps the lines of
 * different threads whole.
 */
#include "server/log.h"

#include <ctime>
#include <iostream>
#include <mutex>

namespace server {

void log_line(const std::string& text) {
    static std::mutex mutex;
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard lock(mutex);
    std::cerr << when << " course serve: " << text << std::endl;
}

}  // namespace server
