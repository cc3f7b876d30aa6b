// What a session's messages hold: the change a key makes and what follows it (the course
// waiting for the next key, a tone) travel together, and the last screen comes before the end.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/pc/machine.h"
#include "server/learner_session.h"
#include "server/protocol.h"

namespace {

using namespace std::chrono_literals;
using server::wire::Record;

// The record types of one message, in order.
std::vector<Record> record_types(const std::string& message) {
    std::vector<Record> types;
    std::size_t at = 0;
    while (at < message.size()) {
        types.push_back(static_cast<Record>(static_cast<unsigned char>(message[at++])));
        std::size_t length = 0;
        for (int shift = 0; at < message.size(); shift += 7) {
            const auto byte = static_cast<unsigned char>(message[at++]);
            length |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) break;
        }
        at += length;
    }
    return types;
}

bool holds(const std::vector<Record>& types, Record type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// A page that keeps the record types of every message. Waits are bounded.
class RecordingPage final : public server::Peer {
  public:
    void send(std::string message) override {
        std::lock_guard lock(mutex);
        messages.push_back(record_types(message));
        changed.notify_all();
    }
    void close(int, const std::string&) override {}
    bool wait_for_messages(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return messages.size() >= count; });
    }
    std::vector<std::vector<Record>> taken() {
        std::lock_guard lock(mutex);
        return messages;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<Record>> messages;
};

// Waits for a key, shows it; "t" also sounds a tone; "d" shows it at once and throws away
// keys typed ahead before the next wait; "l" shows it and then only looks at the keyboard for
// 300 ms; "q" shows a last line and ends.
std::string showing_run(server::WebHost& host) {
    pc::Machine machine(host);
    machine.display.print("Type a key: ");
    for (;;) {
        const pc::Key key = machine.wait_key();
        machine.display.print(key);
        if (key == "t") machine.tone(440, 5);
        if (key == "d") {
            machine.present();
            machine.discard_keys();
        }
        if (key == "l") {
            machine.present();
            const auto until = std::chrono::steady_clock::now() + 300ms;
            while (std::chrono::steady_clock::now() < until) machine.discard_keys();
        }
        if (key == "q") {
            machine.display.print(" goodbye");
            machine.present();  // the run ends straight after showing it
            return "done";
        }
    }
}

TEST(SessionMessages, EachChangeTravelsWithWhatFollowsItAndTheLastScreenPrecedesTheEnd) {
    auto page = std::make_shared<RecordingPage>();
    server::LearnerSession session(1, {}, showing_run);
    session.attach(page);
    // The first screen and the wait (one message or two, as the page came before or after
    // the run showed it).
    ASSERT_TRUE(page->wait_for_messages(1));
    auto messages = page->taken();
    EXPECT_TRUE(holds(messages[0], Record::text_cells));
    if (!holds(messages[0], Record::waiting)) {
        ASSERT_TRUE(page->wait_for_messages(2));
        messages = page->taken();
        EXPECT_EQ(messages[1], std::vector<Record>{Record::waiting});
    }

    struct Case {
        const char* key;
        std::vector<Record> follows;  // what comes after the change, in its message
    };
    const std::vector<Case> cases = {
        {"a", {Record::waiting}},
        {"t", {Record::tone}},  // the tone; the wait after it comes alone
        {"d", {Record::waiting}},
        {"l", {}},  // the change while the course looks; the wait after it comes alone
    };
    std::size_t seen = messages.size();
    for (const Case& c : cases) {
        session.push_key(c.key);
        ASSERT_TRUE(page->wait_for_messages(seen + 1)) << c.key;
        messages = page->taken();
        const auto& first = messages[seen];
        ASSERT_FALSE(first.empty()) << c.key;
        EXPECT_TRUE(holds(first, Record::text_cells)) << c.key;
        for (Record type : c.follows) {
            EXPECT_TRUE(holds(first, type)) << c.key;
        }
        if (c.follows.empty() || c.follows[0] == Record::tone) {
            EXPECT_FALSE(holds(first, Record::waiting)) << c.key;
            ASSERT_TRUE(page->wait_for_messages(seen + 2)) << c.key;
        }
        seen = page->taken().size();
    }
    EXPECT_EQ(page->taken().back(), std::vector<Record>{Record::waiting});

    session.push_key("q");
    ASSERT_TRUE(page->wait_for_messages(seen + 2)) << "the last screen, then the end";
    messages = page->taken();
    EXPECT_TRUE(holds(messages[seen], Record::text_cells));
    EXPECT_FALSE(holds(messages[seen], Record::ended));
    EXPECT_TRUE(holds(messages[seen + 1], Record::ended));
}

}  // namespace
