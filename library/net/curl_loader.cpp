// libcurl is opened on the first network call rather than linked: a script that never goes
// on the network does not pay for loading it and the libraries it pulls in. The few entry
// points the family uses are defined here and forward to the loaded library; when it cannot
// be loaded, a handle cannot be made and each call fails as a failed transfer does.
// The definitions below are the functions themselves, not calls through the checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  bool loaded = false;
};

template <typename Function>
bool Find(void* library, const char* name, Function& out) {
  out = reinterpret_cast<Function>(dlsym(library, name));
  return out != nullptr;
}

const CurlApi& Api() {
  static CurlApi api;
  static std::once_flag opened;
  std::call_once(opened, [] {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    api.loaded = Find(library, "curl_global_init", api.global_init) &&
                 Find(library, "curl_easy_init", api.easy_init) &&
                 Find(library, "curl_easy_cleanup", api.easy_cleanup) &&
                 Find(library, "curl_easy_perform", api.easy_perform) &&
                 Find(library, "curl_easy_setopt", api.easy_setopt) &&
                 Find(library, "curl_slist_append", api.slist_append) &&
                 Find(library, "curl_slist_free_all", api.slist_free_all);
  });
  return api;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  return Api().loaded ? Api().global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() { return Api().loaded ? Api().easy_init() : nullptr; }

// Handles and lists exist only once the library is loaded.
void curl_easy_cleanup(CURL* handle) { Api().easy_cleanup(handle); }

CURLcode curl_easy_perform(CURL* handle) { return Api().easy_perform(handle); }

// The one argument after the option is a long, a pointer (data or function) or a
// curl_off_t, as the option's number range says; it is read with that type and passed on.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  va_list arguments;
  va_start(arguments, option);
  CURLcode result = CURLE_OK;
  const int kind = static_cast<int>(option) / 10000 * 10000;
  if (kind == CURLOPTTYPE_LONG) {
    result = Api().easy_setopt(handle, option, va_arg(arguments, long));
  } else if (kind == CURLOPTTYPE_OFF_T) {
    result = Api().easy_setopt(handle, option, va_arg(arguments, curl_off_t));
  } else {
    result = Api().easy_setopt(handle, option, va_arg(arguments, void*));
  }
  va_end(arguments);
  return result;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return Api().loaded ? Api().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (list != nullptr) Api().slist_free_all(list);
}

}  // extern "C"
