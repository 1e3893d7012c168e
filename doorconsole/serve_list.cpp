// doorconsole serve: the node list. A thread asks the doors for their INFO
// once a second while a tab shows the list; a pages connection per door
// brings each page at once. Every change goes to the open tabs as JSON.
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include "doorconsole/serve_net.h"

namespace {

// The scan thread only finds doors and posts them to the io_context. take_doors, the page readers
// and the tab sessions run there in one thread, so doors, pages, links and sessions need no lock;
// the mutex guards just stop and watching. take_doors renews the door list and the pages
// connections, then list_changed sends the JSON if it differs from the last. A page frame goes a
// shorter way, from read_pages through take_page to the open tabs.
constexpr std::chrono::seconds SCAN_EVERY{1};
// A tab sends nothing; anything longer than this is garbage.
constexpr size_t LIST_MESSAGE_MAX = 1024;

class ListSession;

// A door's pages connection (CONSOLE_MODE_PAGES).
struct PagesLink {
  explicit PagesLink(net::io_context &io) : fd(io) {}
  net::posix::stream_descriptor fd;
  // Bytes read so far, perhaps with the start of a frame whose rest has not come.
  std::string in;
  char buffer[4096] = {};
  bool gone = false;
};

}  // namespace

struct ServeList {
  explicit ServeList(ServeContext &c) : context(c) {}
  ServeContext &context;
  std::vector<DoorFound> doors;
  std::map<std::string, ConsolePage> pages;  // by socket path: the page waiting
  std::map<std::string, std::shared_ptr<PagesLink>> links;
  // Weak, so that the list does not keep a closed tab alive; broadcast clears out the dead
  // entries.
  std::vector<std::weak_ptr<ListSession>> sessions;
  // Starts as what nodes_json gives for no doors, so a first look that finds none sends nothing.
  std::string nodes = "[]";  // the list as last sent
  std::thread scanner;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  int watching = 0;  // tabs that show the list
};

namespace {

std::string nodes_json(const ServeList &list) {
  std::string out = "[";
  for (const DoorFound &door : list.doors) {
    const ConsoleInfo &info = door.info;
    // The stored reason is shown only while the door reports a page waiting; a waiting page not
    // stored here gets an empty reason.
    const auto page = list.pages.find(door.path);
    if (out.size() > 1) out += ",";
    out += "{\"node\":" + std::to_string(info.node) + ",\"pid\":" + std::to_string(door.pid) +
           ",\"program\":" + serve_json_string(client_printable(info.program)) +
           ",\"caller\":" + serve_json_string(client_printable(info.caller)) +
           ",\"started\":" + std::to_string(info.started) +
           ",\"page\":" + (info.page_waiting ? "true" : "false") + ",\"reason\":" +
           serve_json_string(page != list.pages.end() && info.page_waiting
                                 ? client_printable(page->second.reason)
                                 : "") +
           ",\"attached\":" + serve_json_string(client_printable(info.attached)) +
           ",\"viewers\":" + std::to_string(info.viewers) + "}";
  }
  return out + "]";
}

// The time is added here and not in nodes_json: inside the compared text it would make the list
// look changed at nearly every look.
std::string list_message(const ServeList &list) {
  return "{\"now\":" + std::to_string(static_cast<long long>(std::time(nullptr))) +
         ",\"nodes\":" + list.nodes + "}";
}

class ListSession : public std::enable_shared_from_this<ListSession> {
 public:
  ListSession(ServeList &list, beast::tcp_stream stream)
      : list_(list), counted_(list.context), ws_(std::move(stream)) {}
  // Undoes the count made in accept(), which serve_list_start calls on each session it makes. A
  // failed handshake ends here too, once its handler lets go of the session.
  ~ListSession() {
    const std::lock_guard<std::mutex> lock(list_.mutex);
    --list_.watching;
  }
  ListSession(const ListSession &) = delete;
  ListSession &operator=(const ListSession &) = delete;

  void accept(const ServeRequest &req) {
    serve_websocket_setup(ws_, LIST_MESSAGE_MAX);
    ws_.text(true);
    {
      const std::lock_guard<std::mutex> lock(list_.mutex);
      // Counted before the handshake is done, so the scanner can start looking while the browser
      // is still connecting.
      ++list_.watching;
    }
    list_.wake.notify_all();
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      // Until now send() has skipped this tab, so the whole list follows at once to bring it up to
      // date.
      self->open_ = true;
      self->send(list_message(self->list_));
      self->read();
    });
  }

  void send(const std::string &message) {
    if (!open_) return;
    // Counts the bytes in out_, the message being written included. With 1000000 waiting, one of
    // 60000 makes 1060000, above 1 << 20 (1048576), and the tab is dropped.
    queued_ += message.size();
    if (queued_ > SERVE_BROWSER_QUEUE_MAX) return drop();
    out_.push_back(message);
    // A WebSocket stream allows one write at a time: a message that finds the queue empty starts
    // it, and write()'s handler sends the rest in turn.
    if (out_.size() == 1) write();
  }

 private:
  void read() {
    // A read has to stay pending, as Beast handles pings, pongs and the browser's close while
    // reading.
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->drop();
      self->in_.consume(self->in_.size());  // a tab has nothing to say here
      self->read();
    });
  }

  void write() {
    // The buffer only points at the front string, so that stays queued until it is written. Adding
    // to the back of a deque does not move it.
    ws_.async_write(net::buffer(out_.front()),
                    [self = shared_from_this()](beast::error_code ec, size_t) {
                      if (ec) return self->drop();
                      self->queued_ -= self->out_.front().size();
                      self->out_.pop_front();
                      if (!self->out_.empty()) self->write();
                    });
  }

  // Closing makes the pending read and write fail; as their handlers finish they release the
  // session, and its slot with it.
  void drop() {
    open_ = false;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  ServeList &list_;
  ServeCounted counted_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer in_;
  std::deque<std::string> out_;
  size_t queued_ = 0;
  bool open_ = false;
};

void broadcast(ServeList &list, const std::string &message) {
  std::vector<std::weak_ptr<ListSession>> alive;
  for (const std::weak_ptr<ListSession> &weak : list.sessions) {
    if (const std::shared_ptr<ListSession> session = weak.lock()) {
      // This may drop the tab, but drop() leaves list.sessions alone, so the loop stays valid.
      session->send(message);
      alive.push_back(weak);
    }
  }
  list.sessions = alive;
}

void list_changed(ServeList &list) {
  std::string nodes = nodes_json(list);
  if (nodes == list.nodes) return;
  // Stored before the broadcast, since list_message reads it from the list.
  list.nodes = nodes;
  broadcast(list, list_message(list));
}

void take_page(ServeList &list, const std::string &path, const std::string &payload) {
  const ConsolePage page = console_frame_page_decode(payload);
  list.pages[path] = page;
  // Marks the door at once, so the list sent below shows the page without waiting for the next
  // look.
  for (DoorFound &door : list.doors) {
    if (door.path == path) door.info.page_waiting = true;
  }
  // Sent even when the list stays the same, as with a second page for the same reason from one
  // door.
  broadcast(list, "{\"page\":{\"node\":" + std::to_string(page.node) +
                      ",\"caller\":" + serve_json_string(client_printable(page.caller)) +
                      ",\"reason\":" + serve_json_string(client_printable(page.reason)) + "}}");
  list_changed(list);
}

void read_pages(ServeList &list, const std::string &path, const std::shared_ptr<PagesLink> &link) {
  link->fd.async_read_some(
      net::buffer(link->buffer), [&list, path, link](beast::error_code ec, size_t n) {
        bool keep = !ec;
        if (keep) link->in.append(link->buffer, n);
        uint8_t type = 0;
        std::string payload;
        while (keep) {
          // One read may bring several frames or part of one. Whole frames are taken in turn, and
          // a partial one waits in link->in for more bytes.
          const int got = console_frame_take(link->in, CONSOLE_FRAMES_FROM_DOOR, &type, &payload);
          if (got == CONSOLE_FRAME_PARTIAL) break;
          // Either one ends the connection, but pages taken earlier in the same read stand.
          if (got == CONSOLE_FRAME_BAD || type == CONSOLE_FRAME_END) keep = false;
          if (got == CONSOLE_FRAME_READY && type == CONSOLE_FRAME_PAGE)
            take_page(list, path, payload);
        }
        if (keep) return read_pages(list, path, link);
        link->gone = true;  // opened again at the next look if the door is still there
        beast::error_code ignored;
        link->fd.close(ignored);
      });
}

// What a look at the doors found, taken in the server's own thread.
void take_doors(ServeList &list, std::vector<DoorFound> doors) {
  list.doors = std::move(doors);
  std::map<std::string, std::shared_ptr<PagesLink>> links;
  for (DoorFound &door : list.doors) {
    const auto page = list.pages.find(door.path);
    // The door's own word counts: once it reports no page waiting, the stored one goes.
    if (page != list.pages.end() && !door.info.page_waiting) list.pages.erase(page);
    const auto old = list.links.find(door.path);
    // A working connection is carried over, with any half-read frame in it.
    if (old != list.links.end() && !old->second->gone) {
      links[door.path] = old->second;
      continue;
    }
    DoorLink link;
    std::string error;
    // A door that cannot be reached stays in the list without a link and is tried again at the
    // next look.
    if (!client_connect(door.path, CONSOLE_MODE_PAGES, &link, &error)) continue;
    auto pages = std::make_shared<PagesLink>(list.context.io);
    pages->fd.assign(link.fd);
    links[door.path] = pages;
    read_pages(list, door.path, pages);
  }
  for (auto &[path, link] : list.links) {
    if (links.count(path) == 0) {
      beast::error_code ignored;
      // Closing ends the pending read with an error, and its handler then lets go of the link.
      link->fd.close(ignored);
    }
  }
  list.links = links;
  for (auto it = list.pages.begin(); it != list.pages.end();) {
    // Pages stay only for doors with a link. erase returns the next entry, so the loop header does
    // not step.
    it = links.count(it->first) == 0 ? list.pages.erase(it) : std::next(it);
  }
  list_changed(list);
}

void scan(ServeList *list) {
  std::unique_lock<std::mutex> lock(list->mutex);
  while (!list->stop) {
    if (list->watching == 0) {  // nobody looks: no door is asked anything
      list->wake.wait(lock, [&] { return list->stop || list->watching > 0; });
      continue;
    }
    // Unlocked while the doors are asked, so a tab that opens or closes does not hold up the
    // server's thread on the mutex.
    lock.unlock();
    std::vector<std::string> untrusted;
    std::vector<DoorFound> doors = client_doors(&untrusted);
    net::post(list->context.io,
              [list, found = std::move(doors)]() mutable { take_doors(*list, std::move(found)); });
    lock.lock();
    // Only stop cuts this pause short; a new tab does not.
    list->wake.wait_for(lock, SCAN_EVERY, [&] { return list->stop; });
  }
}

}  // namespace

ServeList *serve_list_make(ServeContext &context) {
  auto *list = new ServeList(context);  // lives as long as the server
  list->scanner = std::thread(scan, list);
  return list;
}

void serve_list_stop(ServeList *list) {
  {
    // Set under the mutex, or the scanner could test stop, miss the notify and then sleep on. The
    // join waits for a look under way to end.
    const std::lock_guard<std::mutex> lock(list->mutex);
    list->stop = true;
  }
  list->wake.notify_all();
  list->scanner.join();
}

void serve_list_start(ServeContext &context, beast::tcp_stream stream,
                      const ServeRequest &request) {
  auto session = std::make_shared<ListSession>(*context.list, std::move(stream));
  // Listed before the handshake ends. The weak entry does not keep the session; the handler made
  // in accept() does.
  context.list->sessions.push_back(session);
  session->accept(request);
}

// Copies the door out, so a later look cannot change the caller's. Call it in the server's thread,
// as doors has no lock.
bool serve_list_door(const ServeList *list, pid_t pid, DoorFound *door) {
  for (const DoorFound &d : list->doors) {
    if (d.pid == pid) {
      *door = d;
      return true;
    }
  }
  return false;
}
