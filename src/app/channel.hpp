#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lyrnox::app {

// Where channel messages go: the desktop framework delivers them to the page, the
// lyrnox-invoke driver prints them. send() may be called from any thread; messages of one
// channel must arrive in the order they were sent.
class ChannelSink {
  public:
    virtual ~ChannelSink() = default;
    virtual void send(std::uint32_t channel_id, std::string json_message) = 0;

    // The same, and `taken_up` is called (once, from any thread) when the page's handler has
    // taken the message up; a sender paces itself by it. A sink that cannot tell calls it as
    // soon as the message is on its way, and so does one that drops the message.
    virtual void send_paced(std::uint32_t channel_id, std::string json_message,
                            std::function<void()> taken_up) {
        send(channel_id, std::move(json_message));
        if (taken_up)
            taken_up();
    }
};

// A channel the page opened, taken from a command argument.
class Channel {
  public:
    Channel(std::uint32_t id, std::shared_ptr<ChannelSink> sink)
        : id_(id), sink_(std::move(sink)) {}

    std::uint32_t id() const { return id_; }

    // Sends one JSON message to the page's handler of this channel.
    void send(std::string json_message) const {
        if (sink_)
            sink_->send(id_, std::move(json_message));
    }

    // Sends one JSON message; `taken_up` runs once the page's handler has taken it up.
    void send_paced(std::string json_message, std::function<void()> taken_up) const {
        if (sink_)
            sink_->send_paced(id_, std::move(json_message), std::move(taken_up));
        else if (taken_up)
            taken_up();
    }

  private:
    std::uint32_t id_;
    std::shared_ptr<ChannelSink> sink_;
};

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// The channel number of a reference "__CHANNEL__:<decimal>" (an optional leading '+',
// at most 4,294,967,295), or none.
std::optional<std::uint32_t> parse_channel_reference(std::string_view text);

// The reference text of a channel number.
std::string channel_reference(std::uint32_t id);

}  // namespace lyrnox::app
