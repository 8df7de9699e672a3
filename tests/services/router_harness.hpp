#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "bridge/command_router.hpp"
#include "config/host_config.hpp"

namespace quillet::services::testing {

// The answer one call received, if any yet.
struct Recorded {
  std::optional<bridge::Answer> answer;
  bool answered() const { return answer.has_value(); }
  bool failed() const { return answer && std::holds_alternative<bridge::CommandError>(*answer); }
  std::string error() const { return std::get<bridge::CommandError>(*answer).message; }
  nlohmann::json result() const { return std::get<bridge::JsonResult>(*answer); }
};

// A router with the program's own permission set, called as the main window's document.
struct RouterHarness {
  bridge::CommandRouter router{config::hostPermissions(), [](auto&&...) {}};

  Recorded call(const std::string& name, const nlohmann::json& args) {
    Recorded recorded;
    router.dispatch(
        name, args, bridge::Caller{"main", true},
        bridge::Responder([&recorded](bridge::Answer a) { recorded.answer = std::move(a); }));
    return recorded;
  }
};

}  // namespace quillet::services::testing
