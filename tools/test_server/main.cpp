// morvinta-test-server: the HTTP server of the tests, on 127.0.0.1 only.
//
//   morvinta-test-server --root DIR [--port N] [--rules FILE] [--log FILE] [--proxy]
//                        [--tls CERT KEY]
//
// Serves the files under DIR (with "Accept-Ranges: bytes" and 206 answers to
// single Range requests) and answers by the rules of FILE, which may be
// replaced at run time. Port 0 (the default) takes a free port. Once
// listening it prints "listening PORT" on a line of its own. It stops on
// SIGTERM, SIGINT or POST /_control/shutdown.
//
// With --tls it also answers over TLS on a second free port of 127.0.0.1 (or
// on the one of --tls-port), with the certificate (chain) and key of the two PEM files, printed as
// "listening-tls PORT" before the "listening" line. Both ports share the
// rules and the record; each record says which port took the request
// ("tls"). Control requests go to the plain port only.
//
// Rule file: {"rules": [RULE, ...]}; the fields of a rule are in rules.h and
// README.md. Every request other than a control request is recorded; --log
// appends one JSON line per request when its answer has ended.
//
// With --proxy it also takes the part of a proxy: a request whose target is
// in absolute form ("GET http://127.0.0.1:PORT/path HTTP/1.1") is answered
// from the folder and the rules as its path would be, and recorded with the
// target as sent. Nothing is forwarded.
//
// Control requests:
//   POST /_control/rules          body {"rules": [...]}: replaces the rules
//   POST /_control/rules?append=1 adds rules after the present ones
//   POST /_control/reset          back to the rules of --rules, empty record
//   POST /_control/release        the answers held by hold_after go on (until
//                                 the next reset)
//   GET  /_control/requests       the record, one JSON line per request, once
//                                 every answer that is not pausing has ended
//   GET  /_control/sent           body bytes written by every answer that
//                                 began after the last reset, at once (in
//                                 flight too)
//   POST /_control/shutdown       stops the server
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "responder.h"

namespace {

using nlohmann::json;

struct Options {
  std::string root;
  int port = 0;
  std::string rulesFile;
  std::string logFile;
  bool proxy = false;
  std::string tlsCert;
  std::string tlsKey;
  int tlsPort = 0;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--proxy") {
      options.proxy = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    std::string value = argv[++i];
    if (arg == "--tls") {
      if (i + 1 >= argc) return false;
      options.tlsCert = value;
      options.tlsKey = argv[++i];
    } else if (arg == "--root") options.root = value;
    else if (arg == "--port") options.port = std::stoi(value);
    else if (arg == "--tls-port") options.tlsPort = std::stoi(value);
    else if (arg == "--rules") options.rulesFile = value;
    else if (arg == "--log") options.logFile = value;
    else return false;
  }
  return !options.root.empty() && (options.tlsPort == 0 || !options.tlsCert.empty());
}

std::vector<Rule> LoadRules(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  return ParseRules(json::parse(in));
}

// The library's default on Linux is SO_REUSEPORT, under which a second server
// on a port that one already listens on starts too and the kernel shares the
// connections out between them. SO_REUSEADDR alone still lets a port in
// TIME_WAIT be taken again, but never one that a socket listens on: the
// nearest Linux has to SO_EXCLUSIVEADDRUSE.
void ExclusivePort(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// Why a given port could not be had, naming it.
void ReportPortRefused(const char* what, int port, int error) {
  if (error == EADDRINUSE)
    std::fprintf(stderr, "cannot listen%s on 127.0.0.1:%d: the port is taken (another server listens on it)\n",
                 what, port);
  else
    std::fprintf(stderr, "cannot listen%s on 127.0.0.1:%d: %s\n", what, port, std::strerror(error));
}

void Reply(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text, "text/plain");
}

void AddControlRoutes(httplib::Server& server, ServerContext& context, const Options& options,
                      const std::function<void()>& stopAll) {
  server.Post("/_control/rules", [&](const httplib::Request& request, httplib::Response& response) {
    try {
      std::vector<Rule> rules = ParseRules(json::parse(request.body));
      if (request.has_param("append")) context.rules.Append(std::move(rules));
      else context.rules.Replace(std::move(rules));
      Reply(response, 200, "ok\n");
    } catch (const std::exception& error) {
      Reply(response, 400, std::string(error.what()) + "\n");
    }
  });
  server.Post("/_control/reset", [&](const httplib::Request&, httplib::Response& response) {
    context.rules.Replace(LoadRules(options.rulesFile));
    context.log->Clear();
    context.bodyBytes.Reset();
    context.release.Close();
    Reply(response, 200, "ok\n");
  });
  server.Post("/_control/release", [&](const httplib::Request&, httplib::Response& response) {
    context.release.Open();
    Reply(response, 200, "ok\n");
  });
  server.Get("/_control/sent", [&](const httplib::Request&, httplib::Response& response) {
    Reply(response, 200, std::to_string(context.bodyBytes.Total()) + "\n");
  });
  server.Get("/_control/requests", [&](const httplib::Request&, httplib::Response& response) {
    context.activity.Settle(5000);
    Reply(response, 200, context.log->Lines());
  });
  server.Post("/_control/shutdown", [&](const httplib::Request&, httplib::Response& response) {
    Reply(response, 200, "ok\n");
    std::thread([&context, &stopAll] {
      context.activity.Shutdown();
      stopAll();
    }).detach();
  });
}

// The path of an absolute-form target ("http://host:port/path"), as an origin
// server would have been asked for it.
void AnswerAsOrigin(httplib::Request& request) {
  const std::size_t scheme = request.path.find("://");
  if (scheme == std::string::npos || request.path.compare(0, 1, "/") == 0) return;
  const std::size_t path = request.path.find('/', scheme + 3);
  request.path = path == std::string::npos ? "/" : request.path.substr(path);
}

void AddRuleRoutes(httplib::Server& server, ServerContext& context, bool proxy) {
  auto handler = [&context, proxy](const httplib::Request& sent, httplib::Response& response) {
    httplib::Request request = sent;
    if (proxy) AnswerAsOrigin(request);
    Rule rule = context.rules.Take(request.method, request.path).value_or(Rule{});
    Answer(context, request, response, rule);
  };
  server.Get(".*", handler);
  // The body is read here rather than by the library, so that the parts of a
  // form are recorded in the order they arrived. The library tries routes
  // that read for themselves first, so this one leaves the control requests
  // alone.
  server.Post("(?!/_control/).*", [&context, proxy](const httplib::Request& request, httplib::Response& response,
                                                    const httplib::ContentReader& reader) {
    httplib::Request received = request;
    if (proxy) AnswerAsOrigin(received);
    std::vector<httplib::MultipartFormData> parts;
    if (request.is_multipart_form_data()) {
      reader(
          [&](const httplib::MultipartFormData& part) {
            parts.push_back(part);
            return true;
          },
          [&](const char* data, std::size_t length) {
            parts.back().content.append(data, length);
            return true;
          });
      for (const auto& part : parts) received.files.emplace(part.name, part);
    } else {
      reader([&](const char* data, std::size_t length) {
        received.body.append(data, length);
        return true;
      });
    }
    Rule rule = context.rules.Take(received.method, received.path).value_or(Rule{});
    Answer(context, received, response, rule, parts);
  });
  server.Put(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    if (!ParseOptions(argc, argv, options)) {
      std::fprintf(stderr, "usage: %s --root DIR [--port N] [--rules FILE] [--log FILE] [--proxy] [--tls CERT KEY [--tls-port N]]\n",
                   argv[0]);
      return 2;
    }
  } catch (const std::exception&) {
    std::fprintf(stderr, "bad number in the options\n");
    return 2;
  }

  // Signals go to one thread that shuts the server down in order.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  RequestLog log(options.logFile);
  ServerContext context;
  context.root = options.root;
  context.log = &log;
  try {
    context.rules.Replace(LoadRules(options.rulesFile));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "rules: %s\n", error.what());
    return 2;
  }

  auto configure = [](httplib::Server& s) {
    s.new_task_queue = [] { return new httplib::ThreadPool(48); };
    s.set_keep_alive_max_count(1);  // one answer per connection
    s.set_write_timeout(60, 0);
    s.set_socket_options(ExclusivePort);
  };
  httplib::Server server;
  std::unique_ptr<httplib::SSLServer> tlsServer;
  const std::function<void()> stopAll = [&] {
    server.stop();
    if (tlsServer) tlsServer->stop();
  };
  configure(server);
  AddControlRoutes(server, context, options, stopAll);
  AddRuleRoutes(server, context, options.proxy);

  std::thread tlsListener;
  if (!options.tlsCert.empty()) {
    tlsServer = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
    if (!tlsServer->is_valid()) {
      std::fprintf(stderr, "cannot use the certificate %s with the key %s\n", options.tlsCert.c_str(),
                   options.tlsKey.c_str());
      return 1;
    }
    configure(*tlsServer);
    AddRuleRoutes(*tlsServer, context, false);
    errno = 0;
    if (options.tlsPort == 0) {
      context.tlsPort = tlsServer->bind_to_any_port("127.0.0.1");
    } else {
      context.tlsPort = tlsServer->bind_to_port("127.0.0.1", options.tlsPort) ? options.tlsPort : -1;
    }
    if (context.tlsPort <= 0) {
      ReportPortRefused(" for TLS", options.tlsPort, errno);
      return 1;
    }
  }

  int port = options.port;
  errno = 0;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    ReportPortRefused("", options.port, errno);
    return 1;
  }
  context.port = port;

  std::thread signalWaiter([&] {
    int received = 0;
    sigwait(&signals, &received);
    context.activity.Shutdown();
    stopAll();
  });
  signalWaiter.detach();

  if (tlsServer) {
    tlsListener = std::thread([&] { tlsServer->listen_after_bind(); });
    std::printf("listening-tls %d\n", context.tlsPort);
  }
  std::printf("listening %d\n", port);
  std::fflush(stdout);
  server.listen_after_bind();
  context.activity.Shutdown();
  if (tlsServer) {
    tlsServer->stop();
    tlsListener.join();
  }
  return 0;
}
