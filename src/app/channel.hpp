#pragma once

#include <cstdint>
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
