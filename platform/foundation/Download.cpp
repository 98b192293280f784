/*
 * Runs each HTTP transfer as a blocking libcurl call on its own thread and hands the result to the
 * main queue. A fetch starts the thread, which performs the transfer, queues the completion and
 * then reports itself done; a later fetch or the wait joins it. One mutex guards the shared thread
 * lists and the in-flight count, and it is not held while a transfer runs.
 */
#include "foundation/Download.h"

#include "foundation/MainQueue.h"

#include <curl/curl.h>

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace foundation {
namespace {

// Bounds connecting, and later the time spent below one byte per second; a slow transfer that
// keeps moving has no overall limit.
constexpr long kTimeoutSeconds = 60;

struct Body {
    std::vector<std::uint8_t> bytes;
    bool tooLarge = false;
};

std::size_t append(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t n = size * count;
    // Exactly 16,777,216 bytes still pass; one byte more is refused, and the flag tells the caller
    // why libcurl reports a write error.
    if (body->bytes.size() + n > Download::kMaxBodyBytes) {
        body->tooLarge = true;
        return 0; // ends the transfer
    }
    body->bytes.insert(body->bytes.end(), data, data + n);
    return n;
}

DownloadResult transfer(const std::string& location) {
    DownloadResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = "the download could not start";
        return result;
    }
    Body body;
    curl_easy_setopt(curl, CURLOPT_URL, location.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kTimeoutSeconds);
    // Without this libcurl may use signals for its timeouts, which does not work reliably with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        result.error = body.tooLarge ? "the answer is too large" : curl_easy_strerror(code);
    } else {
        // An HTTP failure is not a transfer error here: a 404 gives an empty error, status 404 and
        // the body sent with it.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
        result.body = std::move(body.bytes);
    }
    curl_easy_cleanup(curl);
    return result;
}

// The transfers in flight, each on its own thread; finished threads are
// joined by the next fetch or by `waitForTransfers`.
struct Transfers {
    std::mutex mutex;
    std::condition_variable finished;
    std::list<std::thread> running;
    std::list<std::thread::id> done;
    std::size_t inFlight = 0;

    static Transfers& shared() {
        static Transfers* transfers = [] {
            curl_global_init(CURL_GLOBAL_DEFAULT);
            return new Transfers; // lives as long as the process
        }();
        return *transfers;
    }

    // The caller holds the mutex. A thread lists its id while holding that mutex, so by now it has
    // nothing left but to return, and the join is short.
    void reapLocked() {
        for (auto id : done) {
            for (auto it = running.begin(); it != running.end(); ++it) {
                if (it->get_id() == id) {
                    it->join();
                    running.erase(it);
                    break;
                }
            }
        }
        done.clear();
    }
};

} // namespace

void Download::fetch(const std::string& location, Completion completion) {
    Transfers& t = Transfers::shared();
    std::lock_guard lock(t.mutex);
    t.reapLocked();
    // Counted before the thread exists, so a waiter cannot see zero while a transfer is about to
    // start.
    ++t.inFlight;
    t.running.emplace_back([location, completion = std::move(completion)]() mutable {
        DownloadResult result = transfer(location);
        // Queued before the count drops: a waiter that sees zero knows the result is on the main
        // queue, though the completion may not have run yet.
        MainQueue::shared().async(
            [completion = std::move(completion), result = std::move(result)]() mutable {
                if (completion) completion(std::move(result));
            });
        Transfers& self = Transfers::shared();
        std::lock_guard inner(self.mutex);
        self.done.push_back(std::this_thread::get_id());
        --self.inFlight;
        self.finished.notify_all();
    });
}

void Download::waitForTransfers() {
    Transfers& t = Transfers::shared();
    std::unique_lock lock(t.mutex);
    t.finished.wait(lock, [&] { return t.inFlight == 0; });
    t.reapLocked();
}

} // namespace foundation
