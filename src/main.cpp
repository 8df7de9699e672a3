// Quillet's host: opens the main window, serves the interface to its web view and answers the
// commands the interface sends.
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>

#include "assets/asset_server.hpp"
#include "assets/asset_table.hpp"
#include "bridge/command_router.hpp"
#include "bridge/handle_table.hpp"
#include "config/host_config.hpp"
#include "platform/credential_store.hpp"
#include "platform/desktop.hpp"
#include "services/clipboard_service.hpp"
#include "services/credentials_service.hpp"
#include "services/dialog_service.hpp"
#include "services/export_service.hpp"
#include "services/link_service.hpp"
#include "services/process_service.hpp"
#include "services/window_service.hpp"
#include "store/data_directory.hpp"
#include "store/database_holder.hpp"
#include "store/load_route.hpp"
#include "store/store_service.hpp"
#include "update/update_service.hpp"
#include "update/updater_settings.hpp"

namespace {

using namespace quillet;

// std::exit does not unwind the stack, so the locals of main are not destroyed on this path; only
// static objects are.
[[noreturn]] void fatal(const std::string& message) {
  std::cerr << message << '\n';
  std::exit(EXIT_FAILURE);
}

constexpr const char* kRunFailed = "error while running the Quillet application: ";
constexpr const char* kSetupFailed = "Failed to setup app: error encountered during setup hook: ";
constexpr const char* kBackdropFailed =
    "Unsupported platform! 'apply_vibrancy' is only supported on macOS: ";
constexpr const char* kAlreadyRunning = "Quillet is already running: ";

}  // namespace

int main(int argc, char** argv) {
  const config::HostConfig& config = config::hostConfig();
  // Before the toolkit takes its own options out of argv.
  services::RestartPlan restartPlan = services::restartPlanAtStart(argc, argv);

  std::string error;
  auto desktop = platform::openDesktop(argc, argv, error);
  if (!desktop) fatal(kRunFailed + error);

  // The program runs once per user: a second start brings the first one's window forward
  // instead. Without a session bus the data folder's lock stands in for the bus name.
  const auto database = store::databaseFile(config.identifier);
  switch (desktop->claimInstance(config.identifier)) {
    case platform::InstanceClaim::kHandedOver:
      return EXIT_SUCCESS;
    case platform::InstanceClaim::kNoBus:
      if (auto holder = store::otherHolderOf(database)) {
        std::cerr << kAlreadyRunning << *holder << '\n';
        return EXIT_SUCCESS;
      }
      break;
    case platform::InstanceClaim::kFirst:
      break;
  }

  bridge::HandleTable handles;
  bridge::CommandRouter router(
      config::hostPermissions(),
      [&desktop](const std::string& label, std::uint64_t channelId, const nlohmann::json& message) {
        platform::postToMainThread([&desktop, label, channelId, message] {
          if (auto* window = desktop->findWindow(label))
            window->sendChannelMessage(channelId, message);
        });
      });

  const services::WindowFinder findWindow = [&desktop](std::string_view label) {
    return desktop->findWindow(label);
  };
  services::registerLinkService(router);
  services::registerProcessService(
      router, std::move(restartPlan),
      {.handOver = [&desktop] { desktop->releaseInstance(); },
       .exitSuccess = [] { std::exit(EXIT_SUCCESS); },
       .exitFatal = [](const std::string& message) { fatal(message); }});
  services::registerDialogService(router, findWindow, std::string(config.productName));
  services::registerWindowService(router, findWindow);
  services::registerClipboardService(router, findWindow);
  services::registerExportService(router, findWindow);
  // Items read "Quillet: _token" in a keyring manager.
  auto credentials =
      platform::openCredentialStore(config.identifier, std::string(config.productName) + ": ");
  services::registerCredentialsService(router, *credentials);
  // Made before the window, so the data folder is created private before the web view
  // writes its own data there.
  store::StoreWorker settingsStore(database,
                                   [](const std::string& line) { std::cerr << line << '\n'; });
  store::registerStoreService(router, settingsStore);

  platform::DocumentHooks hooks{
      .serveAsset =
          [&config](std::string_view url) {
            return assets::answerAssetRequest(assets::embeddedAssets(), url, config.origin,
                                              config.contentSecurityPolicy);
          },
      .serveLater =
          [&config, &settingsStore](std::string_view url,
                                    std::function<void(assets::AssetResponse)> finish) {
            return store::answerStoreRequest(settingsStore, url, config.origin, std::move(finish));
          },
      .onCommand =
          [&router](std::string_view payload, const bridge::Caller& caller,
                    bridge::Responder responder) {
            router.dispatch(payload, caller, std::move(responder));
          },
  };
  platform::Window& mainWindow = desktop->openMainWindow(config, std::move(hooks));

  // Setup step: the update service reads and checks its compiled-in section first.
  auto updater = update::readUpdaterSettings(update::compiledUpdaterSection());
  if (!updater) fatal(kSetupFailed + updater.error());
  auto currentVersion = update::parseSemanticVersion(config.version);
  if (!currentVersion) fatal(kSetupFailed + currentVersion.error());
  update::registerUpdateService(router, handles, *updater,
                                {*currentVersion, {}, update::compiledCaBundle()});

  if (auto failure = desktop->applyBackdrop(mainWindow)) fatal(kBackdropFailed + *failure);

  desktop->run();
  return EXIT_SUCCESS;
}
