// The link download's HTTP client: libcurl, one transfer at a time on its
// own worker thread, so the main thread never waits for the network.
#include <curl/curl.h>

#include <mutex>

#include "docmanager/bring_in.h"
#include "util/serial_queue.h"

namespace docmanager {
namespace {

// State of one download, reached by both curl callbacks through a raw pointer. It can live on the
// task's stack because curl_easy_perform returns only when the transfer has ended.
struct Transfer {
  std::string body;
  bool tooLarge = false;
  kb::CancelToken cancel;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // A body past the cap ends the transfer rather than filling memory.
  if (t->body.size() + n > kMaxLinkBody) {
    // Returning fewer bytes than were offered makes curl abort; the flag lets get report the cap
    // as the reason.
    t->tooLarge = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero answer aborts the transfer, so a cancel takes effect at curl's next progress call.
  return static_cast<Transfer*>(user)->cancel.cancelled() ? 1 : 0;
}

class CurlHttp final : public Http {
 public:
  CurlHttp() : queue_(std::make_shared<kb::SerialQueue>("tavelle.http")) {
    static std::once_flag once;
    // Global setup runs once per process, however many clients are made, and before get can create
    // a handle.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  void get(const std::string& url, kb::CancelToken cancel, std::function<void(HttpResponse)> done) override {
    queue_->async([url, cancel, done = std::move(done)] {
      HttpResponse r;
      Transfer t;
      t.cancel = cancel;
      CURL* c = curl_easy_init();
      if (!c) {
        r.transferFailed = true;
        r.error = "the HTTP client could not be started";
        return done(std::move(r));
      }
      curl_slist* headers = curl_slist_append(nullptr, "Accept: image/svg+xml,text/xml,*/*");
      headers = curl_slist_append(headers, "Cache-Control: no-cache");
      curl_easy_setopt(c, CURLOPT_URL, url.c_str());
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
      curl_easy_setopt(c, CURLOPT_TIMEOUT, 15L);
      // Keeps curl from using signals for timeouts, which would not suit a worker thread.
      curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
      // Refuses a body whose announced length is past the cap; write_body also counts the bytes
      // that really arrive.
      curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxLinkBody));
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
      curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
      curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
      curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
      // Without this curl never calls progress, and cancelling would do nothing.
      curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
      const CURLcode code = curl_easy_perform(c);
      if (code != CURLE_OK) {
        r.transferFailed = true;
        // The transfer's own state is checked first, since curl's code alone would not name the
        // cap or the cancel.
        r.error = t.tooLarge ? "the answer is larger than 32 MiB"
                  : t.cancel.cancelled() ? "cancelled"
                                         : curl_easy_strerror(code);
      } else {
        // An HTTP error such as 404 also lands here as a completed transfer, so the receiver of
        // the response must check status.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
        char* type = nullptr;
        curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
        // The text belongs to the curl handle, so it is copied before the cleanup below.
        if (type) r.mimeType = type;
        r.body = std::move(t.body);
      }
      curl_slist_free_all(headers);
      curl_easy_cleanup(c);
      done(std::move(r));
    });
  }

 private:
  std::shared_ptr<kb::SerialQueue> queue_;
};

}  // namespace

std::shared_ptr<Http> make_curl_http() { return std::make_shared<CurlHttp>(); }

}  // namespace docmanager
