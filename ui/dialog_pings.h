// Where the dialogs send their page views: the analytics host of the build
// settings, or (for the dialogs' own tests) another one.
#pragma once

#include <cstdint>
#include <string>

class DialogPings {
 public:
  // The build settings' analytics host, account and host name.
  DialogPings() = default;
  // Another analytics host, with the build settings' account and host name.
  explicit DialogPings(std::string analyticsUrl) : analyticsBase(std::move(analyticsUrl)) {}

  // One page view on a worker of its own; never blocks on the network.
  void Send(const std::string& page) const;
  // Waits up to maximumSeconds for the page views still under way.
  void Wait(std::uint32_t maximumSeconds) const;

 private:
  std::string analyticsBase;
};
