// SPDX-License-Identifier: GPL-3.0-or-later
// RigctlServer on real loopback sockets, driven the way the tracker drives it: serve, then one
// client's set handed to the line between turns.
#include "rigctld/rigctl_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "command_set.h"
#include "support/loopback.h"

namespace dorvane {
namespace {

using Clock = std::chrono::steady_clock;

using TestClient = testing::LoopbackClient;

// The server with the tracker's side played: replies taken in, sets handed to "the line", and
// on its far end dorvane-radio's own command set. The server's time is the test's `now`.
class ServerTest : public ::testing::Test {
 protected:
  ServerTest()
      : port(testing::freeLoopbackPort()),
        server(ListenAddress{"127.0.0.1", port}, [this] { return now; }) {
    turn();  // the service asks the radio what it is
  }

  // The radio's replies to IF, FA and FB, as the tracker collects them.
  void giveReplies() {
    for (const char* query : {"IF;", "FA;", "FB;"})
      server.takeReply(radio::answerCommand(radio, query));
  }
  // The radio carries out the commands, refusing those of the kinds in `refused` with "?;".
  void radioTakes(const std::string& commands) {
    for (std::size_t at = 0; at < commands.size();) {
      const std::size_t end = commands.find(';', at);
      const std::string command = commands.substr(at, end + 1 - at);
      at = end + 1;
      if (refused.count(command.substr(0, 2)) != 0) {
        server.takeReply("?;");
      } else {
        radio::answerCommand(radio, command);
      }
    }
  }
  // One turn of the tracker: serve, then at most one client's set onto the line, with no queries
  // in flight; the radio takes it and answers the next queries.
  void turn() {
    server.serve();
    const std::string commands = server.nextRadioCommands();
    if (commands.empty()) return;
    server.textSent(commands);
    server.radioCommandsSent({});
    if (commands == "ID;") {  // the service's own question, not a client's set
      ++idQueries;
      server.takeReply(radio::answerCommand(radio, commands));
      return;
    }
    line.push_back(commands);
    radioTakes(commands);
    giveReplies();
  }
  void turns(int count) {
    for (int i = 0; i < count; ++i) turn();
  }
  // Serves until `client` has an answer of at least `size` characters, or a second passes.
  std::string answerOf(TestClient& client, std::size_t size = 1) {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (got.size() < size && Clock::now() < deadline) {
      turn();
      got += client.receive(5);
    }
    return got;
  }

  radio::RadioState radio;
  std::set<std::string> refused;
  std::uint16_t port;
  RigctlServer::Clock::time_point now{std::chrono::hours(1)};  // the server's clock: set by hand
  RigctlServer server;
  std::vector<std::string> line;  // the clients' radio commands handed to the line, a turn each
  int idQueries = 0;              // the "ID;" the service sent
};

TEST(RigctlServerListen, RefusesAnAddressInUseAndSuggestsTheNextPort) {
  // The hint gives the next port in the form the operator wrote: the port alone for the default
  // address.
  for (const char* host : {"127.0.0.1", "127.0.0.2"}) {
    const std::uint16_t port = testing::freeLoopbackPort();
    RigctlServer first(ListenAddress{host, port}, &Clock::now);
    const std::string next = std::to_string(port + 1);
    const std::string option = std::string(host) == "127.0.0.1" ? next : host + (":" + next);
    try {
      RigctlServer second(ListenAddress{host, port}, &Clock::now);
      FAIL() << "a second server listened on the same port";
    } catch (const ListenError& error) {
      EXPECT_EQ(std::string(error.what()),
                "cannot listen on " + std::string(host) + ":" + std::to_string(port) +
                    ": Address already in use (is rigctld or another dorvane already serving "
                    "it? try --rigctld " +
                    option + ")");
    }
  }
}

// A service open to the network says so, on the sharing line and in the warning given at start.
TEST(RigctlServerListen, AnAddressBeyondThisMachineIsMarkedOpen) {
  const std::uint16_t port = testing::freeLoopbackPort();
  const std::string served = "0.0.0.0:" + std::to_string(port);
  RigctlServer open(ListenAddress{"0.0.0.0", port}, &Clock::now);
  EXPECT_EQ(open.screenLine(), "OPEN " + served + "  0 clients");
  EXPECT_EQ(open.networkWarning(), "dorvane: the rigctl service at " + served +
                                       " is open to the network: anyone who can reach it can "
                                       "key the transmitter");
  RigctlServer loopback(ListenAddress{"127.0.0.2", testing::freeLoopbackPort()}, &Clock::now);
  EXPECT_EQ(loopback.networkWarning(), "");
  // IPv6: every address, and this machine's own, on which a client is served.
  const std::uint16_t v6Port = testing::freeLoopbackPort();
  RigctlServer everywhere(ListenAddress{"::", v6Port}, &Clock::now);
  EXPECT_EQ(everywhere.screenLine(), "OPEN [::]:" + std::to_string(v6Port) + "  0 clients");
  const std::uint16_t ownPort = testing::freeLoopbackPort();
  RigctlServer own(ListenAddress{"::1", ownPort}, &Clock::now);
  EXPECT_EQ(own.networkWarning(), "");
  const int client = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(ownPort);
  to.sin6_addr = in6addr_loopback;
  ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  own.serve();
  EXPECT_EQ(own.screenLine(), "[::1]:" + std::to_string(ownPort) + "  1 client");
  close(client);
}

TEST_F(ServerTest, ReadsWaitForTheRadioThenSetsAreAnsweredOnceTheRadioShowsThem) {
  TestClient client(port);
  ASSERT_TRUE(client.connected());
  client.send("\\chk_vfo\nf\n");
  EXPECT_EQ(answerOf(client), "0\n");  // start-up needs no reply; "f" waits for one
  giveReplies();
  EXPECT_EQ(answerOf(client), "14195000\n");

  client.send("F 14074000\nf\n");
  server.serve();
  EXPECT_EQ(client.receive(), "");  // the set waits for its turn on the line
  EXPECT_EQ(server.nextRadioCommands(), "FA00014074000;");
  server.radioCommandsSent({});
  EXPECT_EQ(client.receive(), "");  // on the line, not yet shown by the radio
  server.takeReply("FA00014074000;");
  EXPECT_EQ(client.receive(), "RPRT 0\n14074000\n");
}

TEST_F(ServerTest, ScreenLineTellsTheAddressTheClientsAndTheLastSetSent) {
  // The radio answered "ID009;" to the service's "ID;": its model is named.
  const std::string address = "127.0.0.1:" + std::to_string(port) + "  TS-850S";
  EXPECT_EQ(server.screenLine(), address + "  0 clients");
  giveReplies();
  TestClient logger(port);
  logger.send("f\n");
  EXPECT_EQ(answerOf(logger), "14195000\n");
  EXPECT_EQ(server.screenLine(), address + "  1 client");
  TestClient digital(port);
  digital.send("F 14074000\n");
  EXPECT_EQ(answerOf(digital), "RPRT 0\n");
  EXPECT_EQ(server.screenLine(), address + "  2 clients  last: F 14074000");
  // A read sends nothing to the radio and leaves the last set as it was.
  logger.send("f\n");
  EXPECT_EQ(answerOf(logger), "14074000\n");
  logger.send("\\set_split_vfo 1 VFOB\n");
  EXPECT_EQ(answerOf(logger), "RPRT 0\n");
  EXPECT_EQ(server.screenLine(), address + "  2 clients  last: \\set_split_vfo 1 VFOB");
  logger.close();
  digital.close();
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (server.clientCount() > 0 && Clock::now() < deadline) turn();
  EXPECT_EQ(server.screenLine(), address + "  0 clients  last: \\set_split_vfo 1 VFOB");
}

// The service asks "ID;" once at the start, and again when the radio talks after a silence:
// the radio may have been changed meanwhile. Each answer sets the model the service serves.
TEST_F(ServerTest, TheRadioIsAskedWhatItIsAtStartAndAfterASilence) {
  EXPECT_EQ(idQueries, 1);
  giveReplies();
  turns(3);
  now += RigctlServer::kSilenceAnswered;
  giveReplies();
  turns(3);
  EXPECT_EQ(idQueries, 1);  // silent for no longer than reads are answered from its replies
  TestClient client(port);
  client.send("\\dump_state\n");
  EXPECT_NE(answerOf(client, 1000).find("\nrig_model=2009\n"), std::string::npos);
  radio.id = "024";
  now += RigctlServer::kSilenceAnswered + std::chrono::milliseconds(1);
  giveReplies();
  turn();
  EXPECT_EQ(idQueries, 2);
  EXPECT_NE(server.screenLine().find("  TS-890S  1 client"), std::string::npos)
      << server.screenLine();
  client.send("\\dump_state\n");
  EXPECT_NE(answerOf(client, 1000).find("\nrig_model=2041\n"), std::string::npos);
  turns(3);
  EXPECT_EQ(idQueries, 2);
}

TEST_F(ServerTest, TwoClientsAreServedTogether) {
  giveReplies();
  TestClient logger(port);
  TestClient digital(port);
  logger.send("v\n");
  digital.send("m\n");
  EXPECT_EQ(answerOf(logger), "VFOA\n");
  EXPECT_EQ(answerOf(digital), "USB\n12000\n");
  logger.send("V VFOB\n");
  digital.send("T 1\n");
  EXPECT_EQ(answerOf(logger), "RPRT 0\n");
  EXPECT_EQ(answerOf(digital), "RPRT 0\n");
  ASSERT_EQ(line.size(), 2u);  // one client's set a turn
  EXPECT_EQ(line[0] + line[1] == "FR1;TX;" || line[0] + line[1] == "TX;FR1;", true);
  // Each sees what the other did.
  logger.send("t\n");
  digital.send("v\n");
  EXPECT_EQ(answerOf(logger), "1\n");
  EXPECT_EQ(answerOf(digital), "VFOB\n");
}

TEST_F(ServerTest, AFloodingClientWaitsItsTurnAndOthersGetTheirs) {
  giveReplies();
  TestClient flood(port);
  TestClient other(port);
  std::string burst;
  for (int i = 0; i < 200; ++i) burst += "F " + std::to_string(14000000 + i) + "\n";
  flood.send(burst);
  turns(5);
  other.send("T 1\n");
  turns(3);
  // Each turn carries one set: the flood is held back, and the other client's set comes
  // within a turn of its arrival.
  ASSERT_EQ(line.size(), 8u);
  int tx = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == "TX;") tx = static_cast<int>(i);
  }
  EXPECT_GE(tx, 5);
  EXPECT_LE(tx, 6);
  EXPECT_EQ(answerOf(other), "RPRT 0\n");
  // The flood's sets go in the order it sent them.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(line[static_cast<std::size_t>(i)], "FA000" + std::to_string(14000000 + i) + ";");
  }
}

TEST_F(ServerTest, AClientThatStopsReadingIsDropped) {
  giveReplies();
  TestClient stuck(port, 4096);
  TestClient other(port);
  // Each dump_state answer is some 1.7 KB; the stuck client reads none of them.
  bool dropped = false;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!dropped && Clock::now() < deadline) {
    std::string requests;
    for (int i = 0; i < 50; ++i) requests += "\\dump_state\n";
    stuck.send(requests);
    turn();
    dropped = server.clientCount() == 1;
  }
  EXPECT_TRUE(dropped);
  other.send("f\n");
  EXPECT_EQ(answerOf(other), "14195000\n");
}

TEST_F(ServerTest, TheNinthClientIsTurnedAway) {
  giveReplies();
  std::vector<std::unique_ptr<TestClient>> clients;
  for (int i = 0; i < 8; ++i) clients.push_back(std::make_unique<TestClient>(port));
  turn();
  TestClient ninth(port);
  turn();
  ninth.receive(200);
  EXPECT_TRUE(ninth.ended());
  EXPECT_EQ(server.clientCount(), 8u);
  for (auto& client : clients) {
    client->send("v\n");
    EXPECT_EQ(answerOf(*client), "VFOA\n");
  }
  // Once one leaves, a new client gets its place.
  clients.pop_back();
  turn();
  TestClient late(port);
  late.send("v\n");
  EXPECT_EQ(answerOf(late), "VFOA\n");
}

TEST_F(ServerTest, OverlongLinesGetOneErrorAndTheNextLineIsServed) {
  giveReplies();
  TestClient client(port);
  client.send("f" + std::string(1023, ' ') + "\n");  // 1024 characters: still a line
  EXPECT_EQ(answerOf(client), "14195000\n");
  client.send("F 1" + std::string(5000, '4') + "\nf\n");
  EXPECT_EQ(answerOf(client, 16), "RPRT -1\n14195000\n");
  EXPECT_TRUE(line.empty());
}

TEST_F(ServerTest, AClientGoneMidCommandSendsNothing) {
  giveReplies();
  {
    TestClient client(port);
    client.send("F 14074000\nF 70");  // the second command never ends
    turn();
  }
  turns(5);
  EXPECT_EQ(line, std::vector<std::string>{"FA00014074000;"});
  EXPECT_EQ(server.clientCount(), 0u);
  TestClient quitter(port);
  quitter.send("q\nF 7000000\n");
  EXPECT_EQ(answerOf(quitter), "RPRT 0\n");
  quitter.receive(100);
  EXPECT_TRUE(quitter.ended());
  EXPECT_EQ(line.size(), 1u);
}

// A client that leaves with the transmitter it keyed still keyed leaves it keyed: nothing goes to
// the line, and the server says its keyer has gone until an "RX;" goes out, whoever sends it. One
// that unkeyed first, or whose keying another client's "RX;" ended, or after whose keying another
// client keyed, leaves no keyer gone behind.
TEST_F(ServerTest, AClientThatLeavesKeyedLeavesTheTransmitterKeyed) {
  giveReplies();
  const struct {
    const char* name;
    std::vector<std::string> keyer;  // what the keying client sends, one entry a turn
    std::vector<std::string> other;  // what a second client sends meanwhile
    std::vector<std::string> line;   // what reaches the line
    bool keyerGone;                  // once both have left
  } cases[] = {
      {"leaves keyed", {"T 1\n"}, {}, {"TX;"}, true},
      {"unkeys first", {"T 1\n", "T 0\n"}, {}, {"TX;", "RX;"}, false},
      {"another unkeys", {"T 1\n"}, {"", "T 0\n"}, {"TX;", "RX;"}, false},
      {"sets only", {"F 14074000\n"}, {}, {"FA00014074000;"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.clear();
    {
      TestClient keyer(port);
      TestClient other(port);
      for (std::size_t i = 0; i < std::max(c.keyer.size(), c.other.size()); ++i) {
        if (i < c.keyer.size()) keyer.send(c.keyer[i]);
        if (i < c.other.size()) other.send(c.other[i]);
        if (i < c.keyer.size()) {
          EXPECT_EQ(answerOf(keyer), "RPRT 0\n");
        }
        if (i < c.other.size() && !c.other[i].empty()) {
          EXPECT_EQ(answerOf(other), "RPRT 0\n");
        }
      }
      turns(3);
      EXPECT_FALSE(server.keyerGone());  // both are still there
    }
    turns(5);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(server.clientCount(), 0u);
    EXPECT_EQ(server.keyerGone(), c.keyerGone);
    // The tracker's own "RX;" (the transmit limit, the end of the run) ends it.
    server.textSent("RX;");
    EXPECT_FALSE(server.keyerGone());
  }
  // The keyer is the client that keyed last: the first one's leaving leaves no keyer gone.
  {
    TestClient second(port);
    {
      TestClient first(port);
      first.send("T 1\n");
      EXPECT_EQ(answerOf(first), "RPRT 0\n");
      second.send("T 1\n");
      EXPECT_EQ(answerOf(second), "RPRT 0\n");
    }
    turns(5);
    EXPECT_EQ(server.clientCount(), 1u);
    EXPECT_FALSE(server.keyerGone());
  }
  turns(5);
  EXPECT_TRUE(server.keyerGone());
}

// A set is answered once the radio has shown what became of it: the first reply of its kind asked
// for after it confirms it, "?;" in its place refuses it, and silence past its time answers
// "RPRT -5". The view never shows what the radio has not reported.
TEST_F(ServerTest, ASetIsAnsweredByWhatTheRadioShows) {
  using namespace std::chrono_literals;
  radio.vfoA = 14'080'000;
  giveReplies();
  struct Row {
    const char* name;
    std::string request;
    std::vector<std::string> replies;  // after the set, with one query of each kind in flight
    std::string answer;                // then, with the read after it
  };
  const std::string oldFa = "FA00014080000;", newFa = "FA00014090000;";
  const std::string info = radio::answerCommand(radio, "IF;");
  const std::vector<Row> rows = {
      // The FA reply asked for before the set still shows the old frequency.
      {"Confirmed",
       "F 14090000\nf\n",
       {info, oldFa, "FB00014200000;", newFa},
       "RPRT 0\n14090000\n"},
      {"Refused", "F 14090000\nf\n", {info, oldFa, "FB00014200000;", "?;"}, "RPRT -9\n14080000\n"},
      {"RefusedExtended",
       "+F 14090000\n",
       {info, oldFa, "FB00014200000;", "?;"},
       "set_freq: 14090000\nRPRT -9\n"},
      // A query sent ahead of the set and refused: the next "?;" is the set's.
      {"QueryAheadRefused",
       "F 14090000\nf\n",
       {info, "?;", "FB00014200000;", "?;"},
       "RPRT -9\n14080000\n"},
      // "?;" ahead of the replies asked for before the set is not the set's.
      {"EarlierRefusal",
       "F 14090000\nf\n",
       {"?;", info, oldFa, "FB00014200000;", newFa},
       "RPRT 0\n14090000\n"},
      // A malformed FA reply shows nothing: the set waits for a well-formed one.
      {"MalformedThenConfirmed",
       "F 14090000\n",
       {info, oldFa, "FB00014200000;", "FA0001409000x;", newFa},
       "RPRT 0\n"},
      // The IF reply carries the frequency of the VFO on the display.
      {"ShownByIf",
       "F 14090000\nf\n",
       {info, oldFa, "FB00014200000;", "IF00014090000" + info.substr(13)},
       "RPRT 0\n14090000\n"},
      {"ModeByIf",
       "M CW 0\nm\n",
       {info, oldFa, "FB00014200000;", info.substr(0, 29) + "3" + info.substr(30)},
       "RPRT 0\nCW\n12000\n"},
      // A report asked for after the set that does not show it: the set may have come too late
      // for it. The second such full report that does not show it refuses the set.
      {"ShownBySecondReport",
       "F 14090000\nf\n",
       {info, oldFa, "FB00014200000;", oldFa, info, "FB00014200000;", newFa},
       "RPRT 0\n14090000\n"},
      {"NotShownBySecondReport",
       "F 14090000\nf\n",
       {info, oldFa, "FB00014200000;", oldFa, info, "FB00014200000;", oldFa},
       "RPRT -9\n14080000\n"},
      {"NotShownByAMalformedReport",
       "F 14090000\n",
       {info, oldFa, "FB00014200000;", oldFa, "FA0001409000x;", newFa},
       "RPRT 0\n"},
      {"VfoNotShown",
       "V VFOB\nv\n",
       {info, oldFa, "FB00014200000;", info, info},
       "RPRT -9\nVFOA\n"},
      {"SplitNotShown",
       "S 1 VFOB\ns\n",
       {info, oldFa, "FB00014200000;", info, info},
       "RPRT -9\n0\nVFOA\n"},
      {"ModeNotShown",
       "M CW 0\nm\n",
       {info, oldFa, "FB00014200000;", info, info},
       "RPRT -9\nUSB\n12000\n"},
      {"SplitFrequencyNotShown",
       "I 14250000\n",
       {info, oldFa, "FB00014200000;", "FB00014200000;", "FB00014200000;"},
       "RPRT -9\n"},
      {"VfoShownBySecondReport",
       "V VFOB\n",
       {info, oldFa, "FB00014200000;", info, info.substr(0, 30) + "1" + info.substr(31)},
       "RPRT 0\n"},
  };
  for (const Row& row : rows) {
    TestClient client(port);
    client.send(row.request);
    server.serve();
    ASSERT_FALSE(server.nextRadioCommands().empty()) << row.name;
    server.radioCommandsSent({1, 1, 1});
    std::string got;
    for (std::size_t i = 0; i < row.replies.size(); ++i) {
      EXPECT_EQ(client.receive(0, 0), "") << row.name << ": answered before reply " << i;
      server.takeReply(row.replies[i]);
    }
    got += client.receive();
    EXPECT_EQ(got, row.answer) << row.name;
    server.takeReply(oldFa);  // the radio back where it was for the next row
    server.takeReply(info);
  }

  // Replies lost on the line leave fewer to come than were counted in flight: a reply that shows
  // the set answers it.
  {
    TestClient client(port);
    client.send("F 14090000\n");
    server.serve();
    ASSERT_EQ(server.nextRadioCommands(), "FA00014090000;");
    server.radioCommandsSent({0, 3, 0});
    server.takeReply(oldFa);
    EXPECT_EQ(client.receive(0, 0), "");
    server.takeReply(newFa);
    EXPECT_EQ(client.receive(), "RPRT 0\n");
    server.takeReply(oldFa);
  }

  // Neither a reply nor a refusal within a second of the set going out: timed out.
  TestClient client(port);
  client.send("F 14090000\nf\n");
  server.serve();
  ASSERT_EQ(server.nextRadioCommands(), "FA00014090000;");
  server.radioCommandsSent({0, 0, 0});
  now += 999ms;
  server.serve();
  EXPECT_EQ(client.receive(), "");
  now += 1ms;
  server.serve();
  EXPECT_EQ(client.receive(), "RPRT -5\n14080000\n");
  server.takeReply(newFa);  // too late: the answer stands, the view shows what came
  client.send("f\n");
  server.serve();
  EXPECT_EQ(client.receive(), "14090000\n");
}

// While the radio is silent a set waits for the line at most two seconds from its request, and is
// then answered "RPRT -5" and never sent; a set whose client has gone is never sent either.
TEST_F(ServerTest, ASetThatCannotGoOutInTimeIsDroppedUnsent) {
  using namespace std::chrono_literals;
  giveReplies();
  TestClient client(port);
  client.send("F 14090000\n");
  server.serve();
  ASSERT_TRUE(server.wakeBy().has_value());
  EXPECT_EQ(*server.wakeBy(), now + 2s);
  now += 1999ms;
  server.serve();
  EXPECT_EQ(client.receive(), "");
  now += 1ms;
  server.serve();
  EXPECT_EQ(client.receive(), "RPRT -5\n");
  turns(3);
  EXPECT_TRUE(line.empty());

  // Sent late, with 0.5 s of its two left: it gets those and no more.
  client.send("F 14100000\n");
  server.serve();
  now += 1500ms;
  server.serve();
  ASSERT_EQ(server.nextRadioCommands(), "FA00014100000;");
  server.radioCommandsSent({1, 1, 1});
  EXPECT_EQ(*server.wakeBy(), now + 500ms);
  now += 500ms;
  server.serve();
  EXPECT_EQ(client.receive(), "RPRT -5\n");

  {
    TestClient gone(port);
    gone.send("F 7074000\n");
    server.serve();
  }
  turns(3);
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(server.clientCount(), 1u);
}

// Reads are answered from the latest replies for up to two seconds of the radio's silence, then
// "RPRT -5"; before the radio's first replies a read waits two seconds at most.
TEST_F(ServerTest, ReadsTellWhenTheRadioHasGone) {
  using namespace std::chrono_literals;
  TestClient client(port);
  client.send("f\n+v\n");
  server.serve();
  now += 1999ms;
  server.serve();
  EXPECT_EQ(client.receive(), "");
  now += 1ms;
  server.serve();
  EXPECT_EQ(client.receive(), "RPRT -5\nget_vfo:\nRPRT -5\n");

  giveReplies();
  now += 2000ms;
  client.send("f\n");
  server.serve();
  EXPECT_EQ(client.receive(), "14195000\n");
  now += 1ms;
  client.send("f\n\\chk_vfo\n");
  server.serve();
  EXPECT_EQ(client.receive(), "RPRT -5\n0\n");
  giveReplies();  // the radio is back
  client.send("f\n");
  server.serve();
  EXPECT_EQ(client.receive(), "14195000\n");
}

// A radio whose IF replies cannot be read: the requests that need them are refused at once, and
// the rest are served from the FA and FB replies, sets included.
TEST_F(ServerTest, WhatNeedsNoIfIsServedWhenTheRadiosIfCannotBeRead) {
  std::string unreadable = radio::answerCommand(radio, "IF;");
  unreadable[kenwood::kFunctionAt - 1] = 'X';
  TestClient client(port);
  client.send("m\nf\n");
  server.serve();
  server.takeReply(unreadable);
  server.serve();
  EXPECT_EQ(client.receive(), "");  // one such reply may be noise on the line
  server.takeReply(unreadable);
  server.serve();
  EXPECT_EQ(client.receive(), "RPRT -11\n");  // "f" waits for the FA reply
  server.takeReply(radio::answerCommand(radio, "FA;"));
  server.serve();
  EXPECT_EQ(client.receive(), "14195000\n");
  client.send("F 14074000\nT 1\nf\n");
  server.serve();
  ASSERT_EQ(server.nextRadioCommands(), "FA00014074000;");
  server.radioCommandsSent({});
  radioTakes("FA00014074000;");
  server.takeReply(radio::answerCommand(radio, "FA;"));
  EXPECT_EQ(client.receive(), "RPRT 0\nRPRT -11\n14074000\n");
  EXPECT_EQ(server.nextRadioCommands(), "");
}

// What a browser's fetch or curl sends to the port: the connection ends at its first line of HTTP,
// and nothing it sent runs, before that line or after it.
TEST_F(ServerTest, AWebClientIsClosedAndNothingItSentRuns) {
  giveReplies();
  struct Row {
    std::string before;  // sent and served first: a set that then waits for the line
    std::string bytes;
  };
  const std::string body = "T 1\nF 7074000\nM CW 500\n";
  const Row rows[] = {
      {"",
       "POST / HTTP/1.1\r\nHost: 127.0.0.1:4532\r\nUser-Agent: curl/7.88.1\r\nAccept: */*\r\n"
       "Content-Length: 24\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" +
           body},
      {"", "GET / HTTP/1.0\r\n\r\n" + body},
      {"", "f\nT 1\nOrigin: null\n" + body},
      {"", "Cookie: " + std::string(2000, 'a') + "\n" + body},
      {"T 1\n", "f\nHost: localhost\n" + body},
  };
  for (const Row& row : rows) {
    TestClient client(port);
    if (!row.before.empty()) {
      client.send(row.before);
      server.serve();
      EXPECT_EQ(client.receive(), "");
    }
    client.send(row.bytes);
    server.serve();
    EXPECT_EQ(client.receive(200), "") << row.bytes;
    EXPECT_TRUE(client.ended()) << row.bytes;
    turns(5);
    EXPECT_TRUE(line.empty()) << row.bytes;
    EXPECT_EQ(server.clientCount(), 0u) << row.bytes;
  }
  TestClient after(port);
  after.send("f\n");
  EXPECT_EQ(answerOf(after), "14195000\n");
}

TEST_F(ServerTest, AFewMalformedLinesInARowEndTheConnection) {
  giveReplies();
  struct Row {
    std::string bytes;
    std::string answers;
    bool closed;
  };
  const std::string bad = "xyz\n";
  const std::string overlong = std::string(1500, 'F') + "\n";
  const Row rows[] = {
      {bad + bad + bad + bad + bad + "T 1\nf\n", "RPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n", true},
      {overlong + bad + overlong + bad + overlong + "T 1\n", "RPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n",
       true},
      {bad + "\n" + bad + "\r\n" + bad + "\n" + bad + "\n\n" + bad + "T 1\n",
       "RPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n", true},
      // Commands of the protocol break a run, those not served here as well.
      {bad + bad + bad + bad + "f\n" + bad + bad + bad + bad + "j\n" + bad + "f\n",
       "RPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n14195000\nRPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n"
       "RPRT -11\nRPRT -1\n14195000\n",
       false},
      {"j\nj\nj\nj\nj\nj\nF 1x\nF 1x\nF 1x\nF 1x\nF 1x\nf\n",
       "RPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\nRPRT -1\nRPRT -1\nRPRT -1\n"
       "RPRT -1\nRPRT -1\n14195000\n",
       false},
  };
  for (const Row& row : rows) {
    TestClient client(port);
    client.send(row.bytes);
    EXPECT_EQ(answerOf(client, row.answers.size()), row.answers) << row.bytes;
    client.receive(100);
    EXPECT_EQ(client.ended(), row.closed) << row.bytes;
    turns(3);
    EXPECT_TRUE(line.empty()) << row.bytes;
  }
}

// The tracker's turn does not wait for a flood to be read: one serve() takes a few KiB of a
// client, and the request behind the flood is answered only after more turns.
TEST_F(ServerTest, OneServeTakesABoundedPartOfAFlood) {
  struct Row {
    std::string flood;
    std::string answer;  // to the flood and the request behind it
  };
  const Row rows[] = {
      {std::string(32 * 1024, '\n'), "0\n"},
      {std::string(32 * 1024, 'x') + "\n", "RPRT -1\n0\n"},
  };
  for (const Row& row : rows) {
    TestClient client(port);
    server.serve();
    ASSERT_TRUE(client.send(row.flood + "\\chk_vfo\n"));
    ASSERT_TRUE(client.delivered());
    server.serve();
    std::string got = client.receive(20);
    EXPECT_NE(got, row.answer);
    for (int serve = 0; serve < 100 && got.size() < row.answer.size(); ++serve) {
      server.serve();
      got += client.receive(0, 0);
    }
    EXPECT_EQ(got, row.answer);
  }
}

// Whatever a client sends while its set waits for a silent radio, or while it reads nothing,
// what the server holds for it stays within a few hundred KiB.
TEST_F(ServerTest, WhatAClientSendsHoldsLittleMemory) {
  giveReplies();
  struct Row {
    std::string first;  // a set that waits: the radio is silent, no turn comes
    std::string repeated;
    int receiveBuffer;  // small: the client reads nothing and soon has no room
  };
  const Row rows[] = {
      {"F 14074000\n", "\n", 0},
      {"F 14074000\n", "\r\n \n", 0},
      {"F 14074000\n", "f\n", 0},
      {"F 14074000\n", "x", 0},
      {"F 14074000\n", std::string(1100, 'x') + "\n", 0},
      {"", "\\dump_state\n", 4096},
  };
  constexpr std::size_t kBound = 256 * 1024;
  for (const Row& row : rows) {
    TestClient client(port, row.receiveBuffer);
    std::string chunk;
    while (chunk.size() < 64 * 1024) chunk += row.repeated;
    client.send(row.first);
    std::size_t most = 0;
    for (int round = 0; round < 100 && client.send(chunk); ++round) {
      server.serve();
      most = std::max(most, server.heldBytes());
    }
    EXPECT_LE(most, kBound) << "'" << row.repeated.substr(0, 20) << "'";
    // A FIN would wait behind the bytes not yet taken in; a reset is seen at once.
    client.reset();
    server.serve();
    EXPECT_EQ(server.clientCount(), 0u) << "'" << row.repeated.substr(0, 20) << "'";
  }
  EXPECT_TRUE(line.empty());
}

// Time is the server's own clock, moved by hand.
TEST_F(ServerTest, SilentClientsAndHalfLinesAreClosed) {
  giveReplies();
  using std::chrono::seconds;
  struct Row {
    std::string first;  // sent when it comes
    int laterAt;        // seconds after it came
    std::string later;
    int lookAt;
    bool open;
  };
  const Row rows[] = {
      {"", 0, "", 29, true},
      {"", 0, "", 30, false},
      {"v\n", 20, "v\n", 49, true},
      {"v\n", 20, "v\n", 50, false},
      {"F 1407", 0, "", 9, true},
      {"F 1407", 0, "", 10, false},
      {"\\chk_", 9, "vfo\n", 15, true},
      {"\\chk_", 9, "vfo\n", 39, false},
      {std::string(2000, 'x'), 0, "", 10, false},
      {"v\n\\chk_", 8, "vfo\nv", 17, true},
      {"v\n\\chk_", 8, "vfo\nv", 18, false},
  };
  for (const Row& row : rows) {
    const auto came = now;
    TestClient client(port);
    server.serve();
    client.send(row.first);
    server.serve();
    now = came + seconds(row.laterAt);
    client.send(row.later);
    server.serve();
    now = came + seconds(row.lookAt);
    server.serve();
    client.receive(20);
    EXPECT_EQ(!client.ended(), row.open) << "'" << row.first << "' at " << row.lookAt;
    client.close();
    server.serve();
    now += std::chrono::hours(1);
  }
}

TEST_F(ServerTest, ANinthClientTakesThePlaceOfTheOneIdleLongest) {
  giveReplies();
  using std::chrono::milliseconds;
  const auto start = now;
  std::vector<std::unique_ptr<TestClient>> clients;
  for (int i = 0; i < 8; ++i) clients.push_back(std::make_unique<TestClient>(port));
  server.serve();
  now = start + milliseconds(500);
  clients[5]->send("v\n");
  EXPECT_EQ(answerOf(*clients[5]), "VFOA\n");
  now = start + milliseconds(4000);
  giveReplies();  // the radio keeps talking
  for (int i : {0, 1, 2, 4, 6, 7}) {
    clients[static_cast<std::size_t>(i)]->send("v\n");
    EXPECT_EQ(answerOf(*clients[static_cast<std::size_t>(i)]), "VFOA\n");
  }
  // At 6 s: client 3 has said nothing for 6 s, client 5 for 5.5 s, the rest for 2 s.
  now = start + milliseconds(6000);
  giveReplies();
  TestClient ninth(port);
  ninth.send("v\n");
  server.serve();  // it is served in the serve that takes it in
  EXPECT_EQ(ninth.receive(), "VFOA\n");
  clients[3]->receive(20);
  EXPECT_TRUE(clients[3]->ended());
  clients[5]->receive(20);
  EXPECT_FALSE(clients[5]->ended());
  TestClient tenth(port);
  tenth.send("v\n");
  EXPECT_EQ(answerOf(tenth), "VFOA\n");
  clients[5]->receive(20);
  EXPECT_TRUE(clients[5]->ended());
  // Nobody else has been idle long enough.
  TestClient eleventh(port);
  eleventh.send("v\n");
  server.serve();
  EXPECT_EQ(eleventh.receive(200), "");
  EXPECT_TRUE(eleventh.ended());
  for (int i : {0, 1, 2, 4, 6, 7}) {
    clients[static_cast<std::size_t>(i)]->send("v\n");
    EXPECT_EQ(answerOf(*clients[static_cast<std::size_t>(i)]), "VFOA\n") << i;
  }
}

// The process's descriptor limit lowered so that `more` descriptors can still be opened, and put
// back as it was.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(int more) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest = dup(0);  // the lowest free descriptor: none below it is free
    close(lowest);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest + more);
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

// With no descriptor left to accept a connection with, the client idle longest past 5 s gives
// its own, as it gives its place to a ninth client; while none has been idle that long, the new
// connection waits to be accepted.
TEST_F(ServerTest, AClientWithNoDescriptorLeftTakesThatOfTheOneIdleLongest) {
  using std::chrono::seconds;
  giveReplies();
  const auto start = now;
  TestClient idle(port);
  TestClient busy(port);
  server.serve();
  ASSERT_EQ(server.clientCount(), 2u);
  const DescriptorLimit limit(1);  // the test's own end of the next connection
  TestClient late(port);
  ASSERT_TRUE(late.connected());
  late.send("v\n");
  now = start + seconds(4);
  giveReplies();  // the radio keeps talking
  busy.send("v\n");
  server.serve();
  EXPECT_EQ(busy.receive(), "VFOA\n");
  EXPECT_EQ(late.receive(), "");
  EXPECT_EQ(server.clientCount(), 2u);
  now = start + seconds(6);  // `idle` has said nothing for 6 s, `busy` for 2 s
  giveReplies();
  server.serve();
  EXPECT_EQ(late.receive(), "VFOA\n");
  idle.receive(20);
  EXPECT_TRUE(idle.ended());
  busy.send("v\n");
  server.serve();
  EXPECT_EQ(busy.receive(), "VFOA\n");
  EXPECT_FALSE(busy.ended());
}

// A client that sends many lines at once has 32 of them taken in to wait for their answers, the
// rest left in its socket: the 32 time out together, and the rest come after.
TEST_F(ServerTest, ThirtyTwoLinesOfAClientWaitAndTimeOutTogether) {
  TestClient client(port);
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "f\n";
  client.send(lines);
  server.serve();
  ASSERT_TRUE(client.delivered());
  server.serve();
  EXPECT_EQ(client.receive(), "");
  now += RigctlServer::kAnswerWithin;
  server.serve();
  std::string timedOut;
  for (int i = 0; i < 32; ++i) timedOut += "RPRT -5\n";
  EXPECT_EQ(client.receive(), timedOut);
  // The other 8 are taken in now, with their own time to wait.
  server.serve();
  EXPECT_EQ(client.receive(), "");
  giveReplies();
  server.serve();
  std::string answered;
  for (int i = 0; i < 8; ++i) answered += "14195000\n";
  EXPECT_EQ(client.receive(), answered);
}

// Eight clients leave while their requests wait: a read the view cannot answer yet, then a set
// that waits for the line. Their places are free at once, and their sets never go out.
TEST_F(ServerTest, AClientsPlaceIsFreedTheMomentItGoes) {
  for (const std::string request : {"f\n", "T 1\n"}) {
    if (request == "T 1\n") giveReplies();
    {
      std::vector<std::unique_ptr<TestClient>> clients;
      for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<TestClient>(port));
        clients.back()->send(request);
      }
      server.serve();
      EXPECT_EQ(server.clientCount(), 8u);
    }
    TestClient next(port);
    next.send("\\chk_vfo\n");
    EXPECT_EQ(answerOf(next), "0\n") << request;
    EXPECT_TRUE(line.empty()) << request;
  }
}

TEST_F(ServerTest, RandomBytesNeverReachTheRadioUnlessWellFormed) {
  giveReplies();
  std::mt19937 random(16);
  const std::regex wellFormed("((F[AB][0-9]{11}|F[RT][012]|MD[1-79]|TX|RX);)+");
  std::vector<std::unique_ptr<TestClient>> clients;
  for (int i = 0; i < 4; ++i) clients.push_back(std::make_unique<TestClient>(port));
  std::string answers;
  for (int round = 0; round < 200; ++round) {
    for (auto& client : clients) {
      std::string bytes;
      const int count = static_cast<int>(random() % 300);
      for (int i = 0; i < count; ++i) {
        // Now and then a line end or a command letter, so that lines end and commands start.
        const unsigned pick = random() % 16;
        bytes.push_back(pick == 0   ? '\n'
                        : pick == 1 ? "FfMmVvTtSsIi\\+ "[random() % 15]
                                    : static_cast<char>(random() % 256));
      }
      // A client closed for its noise makes way for a new one.
      if (!client->send(bytes) || client->ended()) client = std::make_unique<TestClient>(port);
      answers += client->receive(0, 0);
    }
    turn();
  }
  EXPECT_NE(answers.find("RPRT -1\n"), std::string::npos);  // the lines were taken in
  for (const std::string& commands : line) {
    EXPECT_TRUE(std::regex_match(commands, wellFormed)) << commands;
  }
  // The server still serves.
  TestClient after(port);
  after.send("f\n");
  EXPECT_EQ(answerOf(after), "14195000\n");
}

}  // namespace
}  // namespace dorvane
