#pragma once

// Channel messages on their way to the page: any thread queues a message; the main loop
// takes the queue whole and hands the page the batch in order, as one JSON array. The page
// answers the batch once its handlers have taken it up, which runs the callbacks of the
// batch's paced messages.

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
    // Runs `taken_up` (when not empty) once the page has answered the batch, or at once when
    // there is no page to deliver to.
    using Deliver = std::function<void(std::string batch, std::function<void()> taken_up)>;

    // `schedule` runs a function on the main loop (from any thread); `deliver` gets each
    // batch on the main loop.
    ChannelQueue(std::function<void(std::function<void()>)> schedule, Deliver deliver);

    void send(std::uint32_t channel_id, std::string json_message) override;
    void send_paced(std::uint32_t channel_id, std::string json_message,
                    std::function<void()> taken_up) override;

    // Ends delivery for good, once the window is gone: what is queued or sent later (a shell's
    // "exit" after the window closed, say) is dropped instead of reaching a torn-down page,
    // and counts as taken up.
    void close();

    // The paced messages of one batch, at most (a little more when one message is larger):
    // the page answers a batch when all of it is taken up, so smaller batches let a paced
    // sender go on while the page still works through the rest.
    static constexpr std::size_t kPacedBytesPerBatch = 64 * 1024;

    // One batch as JSON: [[id, message], ...].
    static std::string batch_json(const std::vector<std::pair<std::uint32_t, std::string>>& batch);

  private:
    struct Queued {
        std::uint32_t channel_id;
        std::string message;
        std::function<void()> taken_up;  // empty for a message that is not paced
    };

    void flush();

    std::function<void(std::function<void()>)> schedule_;
    Deliver deliver_;
    std::mutex mutex_;
    std::vector<Queued> queue_;
    bool scheduled_ = false;
    bool closed_ = false;
};

}  // namespace lyrnox::desktop
