/*
 * Queues channel messages from any thread under one mutex and schedules one main-loop flush per
 * run of sends. The flush swaps the whole queue out, cuts it in order into batches and hands each
 * batch as JSON to `deliver_`. Paced messages carry callbacks that travel with their batch. After
 * close, both queued and later messages are dropped, with their callbacks run at once.
 */
#include "desktop/channel_queue.hpp"

#include "app/json_writer.hpp"

namespace lyrnox::desktop {

namespace {

void run_all(const std::vector<std::function<void()>>& callbacks) {
    for (const auto& callback : callbacks)
        callback();
}

}  // namespace

ChannelQueue::ChannelQueue(std::function<void(std::function<void()>)> schedule, Deliver deliver)
    : schedule_(std::move(schedule)), deliver_(std::move(deliver)) {}

void ChannelQueue::send(std::uint32_t channel_id, std::string json_message) {
    send_paced(channel_id, std::move(json_message), {});
}

void ChannelQueue::send_paced(std::uint32_t channel_id, std::string json_message,
                              std::function<void()> taken_up) {
    bool first = false;
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            queue_.push_back({channel_id, std::move(json_message), std::move(taken_up)});
            // Only the send that finds no flush pending schedules one. Flush clears the mark under
            // the same lock, so a send after the swap schedules a new flush.
            first = !scheduled_;
            scheduled_ = true;
            queued = true;
        }
    }
    if (!queued && taken_up)
        taken_up();  // closed: nobody will take it up
    // Called after the lock is released, so schedule_ never runs while the mutex is held.
    if (first)
        schedule_([this] { flush(); });
}

void ChannelQueue::flush() {
    std::vector<Queued> queued;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        queued.swap(queue_);
        scheduled_ = false;
    }
    std::vector<std::pair<std::uint32_t, std::string>> batch;
    std::vector<std::function<void()>> taken_up;
    std::size_t paced_bytes = 0;
    const auto deliver_batch = [&] {
        if (batch.empty())
            return;
        if (taken_up.empty())
            deliver_(batch_json(batch), {});
        else
            deliver_(batch_json(batch), [callbacks = std::move(taken_up)] { run_all(callbacks); });
        batch.clear();
        taken_up.clear();
        paced_bytes = 0;
    };
    for (Queued& entry : queued) {
        if (entry.taken_up) {
            paced_bytes += entry.message.size();
            taken_up.push_back(std::move(entry.taken_up));
        }
        batch.emplace_back(entry.channel_id, std::move(entry.message));
        // Only paced bytes count toward the cut. Three paced 30 KiB messages reach 90 KiB on the
        // third, so all three go out as one batch and the next message starts a new one.
        if (paced_bytes >= kPacedBytesPerBatch)
            deliver_batch();
    }
    deliver_batch();
}

void ChannelQueue::close() {
    std::vector<Queued> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
    }
    for (const Queued& entry : dropped) {
        if (entry.taken_up)
            entry.taken_up();
    }
}

std::string ChannelQueue::batch_json(
    const std::vector<std::pair<std::uint32_t, std::string>>& batch) {
    // Two bytes for the outer brackets plus 16 per entry for its id, brackets and comma, an
    // estimate for the reserve.
    std::size_t length = 2;
    for (const auto& [id, message] : batch)
        length += message.size() + 16;
    std::string json;
    json.reserve(length);
    app::JsonWriter out(json);
    out.begin_array();
    for (const auto& [id, message] : batch) {
        out.begin_array();
        out.number(id);
        // Each message is JSON text already; an empty one stands for no value.
        if (message.empty())
            out.null();
        else
            out.json(message);
        out.end_array();
    }
    out.end_array();
    return json;
}

}  // namespace lyrnox::desktop
