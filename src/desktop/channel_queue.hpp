#pragma once

// Channel messages on their way to the page: any thread queues a message; the main loop
// takes the queue whole and hands the page one script that delivers the batch in order.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/channel.hpp"

namespace lyrnox::desktop {

class ChannelQueue final : public app::ChannelSink {
  public:
    // `schedule` runs a function on the main loop (from any thread); `deliver` gets each
    // batch's script on the main loop.
    ChannelQueue(std::function<void(std::function<void()>)> schedule,
                 std::function<void(std::string script)> deliver);

    void send(std::uint32_t channel_id, std::string json_message) override;

    // Ends delivery for good, once the window is gone: what is queued or sent later (a shell's
    // "exit" after the window closed, say) is dropped instead of reaching a torn-down page.
    void close();

    // The script for one batch: window.__lyrnoxIpc.channel([[id, message], ...]).
    static std::string batch_script(
        const std::vector<std::pair<std::uint32_t, std::string>>& batch);

  private:
    void flush();

    std::function<void(std::function<void()>)> schedule_;
    std::function<void(std::string)> deliver_;
    std::mutex mutex_;
    std::vector<std::pair<std::uint32_t, std::string>> queue_;
    bool scheduled_ = false;
    bool closed_ = false;
};

}  // namespace lyrnox::desktop
