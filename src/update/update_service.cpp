/*
 * Answers the two update commands, reading their arguments on the calling thread and doing the
 * slow work on a detached one. A check that finds an update stores it in the handle table and
 * answers with its rid; the install command takes that rid to get the update back. It then
 * downloads, verifies the signature, compares versions and installs, and the first failure rejects
 * the call and ends the sequence. The handle table is the one object both commands reach by
 * reference.
 */
#include "update/update_service.hpp"

#include <exception>
#include <limits>
#include <memory>
#include <thread>
#include <utility>

#include "update/install_location.hpp"
#include "update/minisign_verify.hpp"
#include "update/package_download.hpp"
#include "update/package_install.hpp"
#include "update/pending_update.hpp"
#include "update/signed_version.hpp"
#include "update/update_check.hpp"
#include "update/url.hpp"

#ifndef QUILLET_UPDATER_CA_BUNDLE
#define QUILLET_UPDATER_CA_BUNDLE ""
#endif

namespace quillet::update {
namespace {

// Runs `work` on a thread of its own, so the main loop never waits on the network; whatever
// escapes it still answers the call.
template <typename Work>
void runDetached(bridge::Responder responder, Work work) {
  // Nobody joins this thread, so `work` must own what it uses or refer only to things that outlive
  // it. The lambda is mutable because `work` receives the responder by non-const reference.
  std::thread([responder = std::move(responder), work = std::move(work)]() mutable {
    // An exception leaving a thread's function would end the whole program, hence the catch-all as
    // well.
    try {
      work(responder);
    } catch (const std::exception& error) {
      responder.reject(error.what());
    } catch (...) {
      responder.reject("the update task failed unexpectedly");
    }
  }).detach();
}

// The `headers` argument: a list of [name, value] pairs, or an object of names to values.
Result<std::vector<HttpHeader>> readHeaders(const nlohmann::json& value) {
  std::vector<HttpHeader> headers;
  // Both accepted shapes pass through here, so {"Accept": "text/plain"} and [["Accept",
  // "text/plain"]] give the same single header. Only the list form can repeat a name.
  const auto add = [&headers](const nlohmann::json& name, const nlohmann::json& text) -> Status {
    if (!name.is_string() || !text.is_string()) {
      return fail("invalid args `headers` for command `update.check`: expected name/value texts");
    }
    HttpHeader header{name.get<std::string>(), text.get<std::string>()};
    // One invalid header fails the whole call; it is not skipped.
    if (Status valid = validateHeader(header); !valid) return valid;
    headers.push_back(std::move(header));
    return {};
  };
  if (value.is_null()) return headers;
  if (value.is_object()) {
    for (const auto& [name, text] : value.items()) {
      if (Status added = add(name, text); !added) return added.failure();
    }
    return headers;
  }
  if (!value.is_array()) {
    return fail("invalid args `headers` for command `update.check`: expected a list of pairs");
  }
  for (const auto& pair : value) {
    // The size is checked before pair[0] and pair[1] are read, so ["Accept"] is refused here.
    if (!pair.is_array() || pair.size() != 2) {
      return fail("invalid args `headers` for command `update.check`: expected a list of pairs");
    }
    if (Status added = add(pair[0], pair[1]); !added) return added.failure();
  }
  return headers;
}

void handleCheck(bridge::CommandRequest& request, bridge::HandleTable& handles,
                 const UpdaterSettings& settings, const UpdateServiceContext& context) {
  // The request gets its own copies of settings and context, since the worker may still run after
  // this handler has returned.
  CheckRequest check;
  check.settings = settings;
  check.currentVersion = context.currentVersion;
  check.executable = context.executable;
  check.options.caBundle = context.caBundle;
  check.options.timeoutSeconds = request.args.optionalUnsigned("timeout");
  check.target = request.args.optionalString("target");
  if (auto proxy = request.args.optionalString("proxy")) {
    auto url = parseAbsoluteUrl(*proxy);
    // Rejecting here is possible only while the responder still belongs to the request;
    // runDetached takes it over below.
    if (!url) return request.responder.reject(url.error());
    check.options.proxy = url->text;
  }
  auto headers = readHeaders(request.args.raw("headers"));
  if (!headers) return request.responder.reject(headers.error());
  check.headers = std::move(headers).value();

  runDetached(std::move(request.responder),
              [&handles, check = std::move(check)](bridge::Responder& responder) mutable {
                // The lookup writes to the worker's own copy of the request, so it is repeated at
                // the next check.
                if (check.executable.empty()) {
                  auto executable = currentExecutable();
                  if (!executable) return responder.reject(executable.error());
                  check.executable = *executable;
                }
                auto found = checkForUpdate(check);
                if (!found) return responder.reject(found.error());
                // Success without an update is still an answer, not an error; no handle exists
                // then, so 0 is passed as the rid.
                if (!*found) return responder.resolve(updateCheckResult(nullptr, 0));
                auto update = std::make_shared<PendingUpdate>(std::move(**found));
                // The update is stored before the answer goes out, so the rid is already usable
                // when the caller receives it.
                const auto rid = handles.add(update);
                responder.resolve(updateCheckResult(update.get(), rid));
              });
}

void handleDownloadAndInstall(bridge::CommandRequest& request, bridge::HandleTable& handles) {
  const std::uint64_t rid = request.args.unsignedInteger("rid");
  const bridge::Channel events = request.args.channel("onEvent");
  std::shared_ptr<PendingUpdate> update;
  // The range is checked before narrowing: with a 32-bit Rid, 4294967297 would turn into 1 and
  // could name another update. An rid out of range leaves `update` null and gets the same
  // rejection as an unknown one.
  if (rid <= std::numeric_limits<bridge::HandleTable::Rid>::max()) {
    update = handles.get<PendingUpdate>(static_cast<bridge::HandleTable::Rid>(rid));
  }
  if (!update) {
    return request.responder.reject("The resource id " + std::to_string(rid) + " is invalid.");
  }
  // Capturing the shared pointer by value keeps the update alive until the worker ends, even if
  // its handle is dropped meanwhile.
  runDetached(std::move(request.responder), [update, events](bridge::Responder& responder) {
    auto package = downloadPackage(*update, [&events](const nlohmann::json& event) {
      // An event that cannot be delivered is dropped; it never fails the download.
      try {
        events.send(event);
      } catch (...) {
      }
    });
    if (!package) return responder.reject(package.error());
    // This is a view into the package's mapping, so `package` must stay in scope until the
    // installation has returned.
    const auto bytes = package->bytes();
    if (!bytes) return responder.reject(bytes.error());
    // Verification comes first because it yields the trusted comment that the version check reads.
    // Both precede installPackage, the first step here that changes the install directory.
    const auto trustedComment =
        verifyPackageSignature(*bytes, update->signature, update->settings.pubkey);
    if (!trustedComment) return responder.reject(trustedComment.error());
    if (Status current =
            checkSignedVersion(*trustedComment, update->version, update->currentVersion);
        !current) {
      return responder.reject(current.error());
    }
    if (Status installed = installPackage(update->installLocation, *bytes); !installed) {
      return responder.reject(installed.error());
    }
    responder.resolve(nullptr);
  });
}

}  // namespace

std::string compiledCaBundle() { return QUILLET_UPDATER_CA_BUNDLE; }

void registerUpdateService(bridge::CommandRouter& router, bridge::HandleTable& handles,
                           const UpdaterSettings& settings, UpdateServiceContext context) {
  // The stored handler outlives this call, so settings and context are captured by value; the
  // handle table is captured by reference because both commands must see the same one.
  router.add("update.check", [&handles, settings, context](bridge::CommandRequest& request) {
    handleCheck(request, handles, settings, context);
  });
  router.add("update.downloadAndInstall", [&handles](bridge::CommandRequest& request) {
    handleDownloadAndInstall(request, handles);
  });
}

}  // namespace quillet::update
