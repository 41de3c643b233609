/*
 * Holds tasks in named categories, carries them to and from an XML file and passes change notices
 * to observers. Load fills new TaskCategory objects through their ReadXml, and Save writes the
 * whole list back from memory. Inside a category the dated tasks stay sorted by time, which the
 * binary searches and day lookups rely on, so a bulk append must be followed by a sort. Destroying
 * a category stops its update worker first, so a category leaves the list before it is destroyed.
 * The methods that change tasks or categories send no notice themselves: calling Notify is left to
 * their callers.
 */
#include "plugins/clock/task_list.h"

#include <tinyxml.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <ctime>
#include <random>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/xml/guarded_parse.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/text_utils.h"
#include "plugins/clock/xml_out.h"

namespace chronotal {

namespace {

constexpr char kTaskListRoot[] = "TaskList";
constexpr char kCategoryElement[] = "TaskCategory";
constexpr char kTaskElement[] = "Task";
// The task file is small; anything far larger is not ours.
constexpr size_t kMaxTaskFileBytes = size_t(256) << 20;

// Days of the clean-up periods by removeOldAfter 1, 2, 3.
constexpr int kPurgeDays[] = {1, 7, 30};

// Guards g_random; it is held over all three draws of a colour, so two threads cannot mix their
// numbers.
std::mutex g_randomLock;
std::minstd_rand g_random(1);

std::unique_ptr<CTaskList> g_instance;
// Counting starts at 1, so 0 never names a category.
std::atomic<uint64_t> g_nextSerial{1};

// One counter per thread: sorting done by an update worker does not show in the main thread's
// count, and no lock is needed.
thread_local uint64_t g_orderingSteps = 0;

// Counted among the ordering steps.
bool ByTime(const std::unique_ptr<Task>& a, const std::unique_ptr<Task>& b) {
  ++g_orderingSteps;
  return a->time < b->time;
}

}  // namespace

// ---- Subject ---------------------------------------------------------------

void Subject::Attach(Observer* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void Subject::Detach(Observer* observer) {
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end()) observers_.erase(it);
}

void Subject::Notify(int kind, Observer* sender) {
  // Iterates over a copy because OnTaskListChanged may attach or detach observers, which would
  // invalidate iterators into observers_. An observer attached during the notice is not in the
  // copy and hears only later ones.
  const std::vector<Observer*> snapshot = observers_;
  for (Observer* o : snapshot) {
    if (o == sender) continue;
    // An observer that an earlier one detached (a window closed) is skipped.
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) continue;
    o->OnTaskListChanged(kind);
  }
}

// ---- Colours ---------------------------------------------------------------

uint32_t RandomCategoryColour() {
  std::lock_guard<std::mutex> hold(g_randomLock);
  // The three initialisers run from left to right, so one seed always gives the same colours;
  // three calls inside a single expression would leave their order open. Red 16, green 32 and blue
  // 48 become 0x302010.
  const uint32_t red = g_random() % 256, green = g_random() % 256, blue = g_random() % 256;
  return red | (green << 8) | (blue << 16);
}

void SeedCategoryColours(uint32_t seed) {
  std::lock_guard<std::mutex> hold(g_randomLock);
  // A multiplicative generator would stay at 0 for ever, so seeds 0 and 1 give the same sequence.
  g_random.seed(seed ? seed : 1);
}

// ---- TaskCategory ------------------------------------------------------------

TaskCategory::TaskCategory() : color(RandomCategoryColour()), serial_(g_nextSerial.fetch_add(1)) {}

TaskCategory::TaskCategory(std::u16string categoryName) : TaskCategory() { name = std::move(categoryName); }

TaskCategory::~TaskCategory() {
  StopWorker();
  ClearTasks();
}

// The returned pointer stays valid while the list grows or is sorted, because the vector moves
// only the owning pointers and not the tasks. It ends when the task is removed or the category
// cleared.
Task* TaskCategory::AddTask(const Task& task) {
  auto copy = std::make_unique<Task>(task);
  copy->category = this;
  Task* stored = copy.get();
  if (stored->IsDated()) {
    // After the tasks of the same time, as a stable sort would put it.
    const auto at = std::upper_bound(dated_.begin(), dated_.end(), copy, ByTime);
    // Counts the tasks the insertion shifts, and must come before it, since the insertion
    // invalidates the iterator. With times 10, 20, 20, 30 a new 20 goes to index 3 and shifts one
    // task.
    g_orderingSteps += uint64_t(dated_.end() - at);
    dated_.insert(at, std::move(copy));
  } else {
    recurring_.push_back(std::move(copy));
  }
  return stored;
}

Task* TaskCategory::AppendTask(const Task& task) {
  auto copy = std::make_unique<Task>(task);
  copy->category = this;
  Task* stored = copy.get();
  ListOf(*stored).push_back(std::move(copy));
  return stored;
}

// Moves the task objects instead of copying them, so pointers to them stay valid, while pointers
// to this category's former tasks do not. The source must be another category, because the first
// step empties this one.
void TaskCategory::AdoptTasks(TaskCategory& from) {
  ClearTasks();
  for (TaskList* list : {&from.dated_, &from.recurring_}) {
    for (auto& task : *list) {
      task->category = this;
      ListOf(*task).push_back(std::move(task));
    }
    // The moved-from entries are null by now; they must go before anything walks the source's
    // lists.
    list->clear();
  }
  SortDatedTasks();
}

// Searches both lists by address instead of asking the task for its kind, so a pointer this
// category does not own is never dereferenced.
bool TaskCategory::RemoveTask(Task* task) {
  for (TaskList* list : {&dated_, &recurring_}) {
    auto it = std::find_if(list->begin(), list->end(), [task](const auto& p) { return p.get() == task; });
    if (it == list->end()) continue;
    list->erase(it);
    return true;
  }
  plat::LogWarning(kComponent, "a task was to be removed from category \"%s\", which does not hold it",
                   plat::U16ToUtf8(name).c_str());
  return false;
}

// Finds the present list through IsDated, so call it while the task still has its old kind. Once
// the kind has changed, the search runs in the wrong list, finds nothing and moves nothing.
void TaskCategory::SwitchTaskList(Task& task) {
  TaskList& from = ListOf(task);
  TaskList& to = &from == &dated_ ? recurring_ : dated_;
  auto it = std::find_if(from.begin(), from.end(), [&task](const auto& p) { return p.get() == &task; });
  if (it == from.end()) return;
  to.push_back(std::move(*it));
  // Removes the null entry the move left behind. The iterator is still good because the push went
  // to the other vector.
  from.erase(it);
  if (&to == &dated_) SortDatedTasks();
}

void TaskCategory::SortDatedTasks() { std::stable_sort(dated_.begin(), dated_.end(), ByTime); }

uint64_t TaskCategory::OrderingSteps() { return g_orderingSteps; }

void TaskCategory::ClearTasks() {
  dated_.clear();
  recurring_.clear();
}

void TaskCategory::RemoveOldTasks(Time now) {
  // ReadXml takes removeOldAfter from the file unchecked; this test makes values outside 1 to 3
  // mean "keep" and holds the array index below within 0 to 2.
  if (imported != kUserCategory || removeOldAfter < 1 || removeOldAfter > 3) return;
  // With removeOldAfter 2 the entry is kPurgeDays[1], so the limit lies 7 days before now, counted
  // from the moment and not from midnight. A task due exactly at the limit stays.
  const Time limit = now - Time(kPurgeDays[removeOldAfter - 1]) * kSecondsPerDay;
  // Old by when it rings: a reminder snoozed past the limit has still to ring.
  std::erase_if(dated_, [limit](const std::unique_ptr<Task>& t) { return t->DueTime() < limit; });
}

// With times 100, 200, 200, 300 and neither flag set, key 200 gives index 1 and key 301 gives 4,
// the size of the list, so check the result before using it as an index.
size_t TaskCategory::LowerBound(Time key, bool startOfDay, bool byDue) const {
  if (startOfDay) key = MidnightOf(key);
  auto it = std::lower_bound(
      dated_.begin(), dated_.end(), key,
      [byDue](const std::unique_ptr<Task>& t, Time k) { return (byDue ? t->DueTime() : t->time) < k; });
  return size_t(it - dated_.begin());
}

size_t TaskCategory::LowerBoundAfterDay(Time key, bool startOfDay, bool byDue) const {
  // Steps by one local calendar day because a day on which the clocks change is not 24 hours long.
  if (startOfDay) return LowerBound(AddLocalDays(MidnightOf(key), 1), false, byDue);
  return LowerBound(key, false, byDue);
}

std::vector<Task*> TaskCategory::DatedTasksOn(Time day) const {
  std::vector<Task*> out;
  // The range is half open: a task at exactly the next midnight belongs to the next day. Selection
  // goes by time, not DueTime, so a snoozed task stays under its original date.
  const size_t end = LowerBoundAfterDay(day, true, false);
  for (size_t i = LowerBound(day, true, false); i < end; ++i) out.push_back(dated_[i].get());
  return out;
}

Task* TaskCategory::FindTask(int64_t id) const {
  for (const TaskList* list : {&dated_, &recurring_})
    for (const auto& t : *list)
      if (t->id() == id) return t.get();
  return nullptr;
}

// Only compares addresses, so it can be asked about a pointer whose task may already be deleted.
bool TaskCategory::Owns(const Task* task) const {
  for (const TaskList* list : {&dated_, &recurring_})
    for (const auto& t : *list)
      if (t.get() == task) return true;
  return false;
}

bool TaskCategory::HasSameTask(const Task& task) const {
  return std::any_of(dated_.begin(), dated_.end(), [&task](const auto& t) { return t->SameContent(task); });
}

bool TaskCategory::IsOnlyUserCategory() const {
  // Instance would create the list, so its existence is tested first. The category's own kind is
  // not looked at: an imported one also gets true when no user category exists.
  if (!CTaskList::HasInstance()) return true;
  for (const auto& c : CTaskList::Instance().categories())
    if (c.get() != this && c->imported == kUserCategory) return false;
  return true;
}

// Leaves out serial, host, path and lastError: a serial holds for one run only, and ReadXml
// derives host and path again from the location.
void TaskCategory::WriteXml(XmlOut& out) const {
  out.Open(kCategoryElement);
  out.Attribute("name", plat::U16ToUtf8(name));
  out.Attribute("active", active ? 1 : 0);
  out.Attribute("imported", imported);
  out.Attribute("location", plat::U16ToUtf8(location));
  out.Attribute("updateCyclic", updateCyclic ? 1 : 0);
  out.Attribute("updateInterval", updateInterval);
  out.Attribute("color", color);
  out.Attribute("removeOldAfter", removeOldAfter);
  for (const auto& t : dated_) t->WriteXml(out);
  for (const auto& t : recurring_) t->WriteXml(out);
  out.Close(kCategoryElement);
}

// A missing name, location or updateInterval, or a task that cannot be read, fails the whole
// category and leaves it half filled, so the caller should discard it. The other attributes may be
// absent and then keep their defaults.
bool TaskCategory::ReadXml(const TiXmlElement& e) {
  const char* nameValue = e.Attribute("name");
  if (!nameValue) return false;
  name = plat::Utf8ToU16(nameValue);
  int value = 0;
  if (e.QueryIntAttribute("active", &value) == TIXML_SUCCESS) active = value != 0;
  e.QueryIntAttribute("imported", &imported);
  const char* locationValue = e.Attribute("location");
  if (!locationValue) return false;
  location = plat::Utf8ToU16(locationValue);
  // Needs both the kind and the location read above. An address that cannot be split sets
  // lastError, which keeps the worker from starting below.
  if (imported == kInternetCategory) SplitUrl();
  if (e.QueryIntAttribute("updateCyclic", &value) == TIXML_SUCCESS) updateCyclic = value != 0;
  const char* intervalValue = e.Attribute("updateInterval");
  if (!intervalValue) return false;
  updateInterval = TextToInt64(std::string_view(intervalValue));
  // Too short an interval becomes the default, not the minimum: 59 turns into 3600, while 60
  // stays.
  if (updateInterval < kMinUpdateInterval) updateInterval = kDefaultUpdateInterval;
  // Without the attribute the random colour from the constructor remains. Reading 64 bits and then
  // narrowing keeps values above the range of int.
  if (const char* colorValue = e.Attribute("color"))
    color = uint32_t(TextToInt64(std::string_view(colorValue)));
  if (e.QueryIntAttribute("removeOldAfter", &value) == TIXML_SUCCESS) removeOldAfter = value;
  for (const TiXmlElement* t = e.FirstChildElement(kTaskElement); t; t = t->NextSiblingElement()) {
    Task task;
    if (!task.ReadXml(*t)) return false;
    // WriteXml writes dated tasks in order, so for a saved file each one goes in at the end and
    // shifts nothing.
    AddTask(task);
  }
  // Comes last, so no worker starts for an element that turns out invalid, and none runs while the
  // fields are still being filled.
  if (updateCyclic && imported == kInternetCategory && lastError == kUpdateOk) StartWorker();
  return true;
}

// ---- CTaskList -----------------------------------------------------------------

CTaskList& CTaskList::Instance() {
  // The new list is empty and knows only its default path; nothing is read until Load is called.
  if (!g_instance) g_instance = std::make_unique<CTaskList>();
  return *g_instance;
}

bool CTaskList::HasInstance() { return g_instance != nullptr; }

void CTaskList::DestroyInstance() { g_instance.reset(); }

CTaskList::CTaskList() : path_(DefaultTaskListPath()) {}

CTaskList::~CTaskList() { ClearCategories(); }

std::string DefaultTaskListPath() {
  return plat::JoinPath(plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::AppData), "Lectavo"),
                        "tasklist.xml");
}

std::u16string CTaskList::DefaultCategoryName() const { return LoadString(kStrNewCategory, language_); }

void CTaskList::KeepDamagedFile(const std::string& why) {
  std::string bytes;
  // Reads the file again to make a copy; the original stays in place until the next Save replaces
  // it.
  if (!plat::ReadWholeFile(path_, bytes, kMaxTaskFileBytes)) return;
  // A copy made earlier in the same second is never overwritten.
  std::string aside = path_ + ".broken-" + std::to_string(time(nullptr));
  // If the name ending in .broken-1000 is taken, the next tries end in -1000-1 and -1000-2, with
  // the clock read anew each time.
  for (int n = 1; access(aside.c_str(), F_OK) == 0; ++n)
    aside = path_ + ".broken-" + std::to_string(time(nullptr)) + "-" + std::to_string(n);
  if (plat::WriteFileAtomic(aside, bytes))
    plat::LogWarning(kComponent, "%s: %s; the file is kept as %s", path_.c_str(), why.c_str(), aside.c_str());
  else
    plat::LogError(kComponent, "%s: %s, and it could not be kept aside", path_.c_str(), why.c_str());
}

bool CTaskList::Load() {
  if (path_.empty()) return false;
  std::string bytes;
  std::string error;
  const bool read = plat::ReadWholeFile(path_, bytes, kMaxTaskFileBytes, &error);
  // Each Load decides afresh, so a later one that succeeds lifts an earlier ban on saving.
  mustNotSave_ = false;
  struct stat st {};
  // A missing file, as on a first start, fails lstat and needs no keeping. lstat does not follow
  // links, so a link without a target counts as present.
  if (!read && lstat(path_.c_str(), &st) == 0) {
    // There, but not to be read whole: it is moved aside untouched (no copy
    // of a huge file is made), and while it cannot be, nothing is saved
    // over it.
    std::string keepError;
    const std::string aside =
        plat::KeepAside(path_, ".broken-" + std::to_string(time(nullptr)), plat::AsideMode::Move, &keepError);
    if (aside.empty()) {
      mustNotSave_ = true;
      plat::LogError(kComponent, "%s: %s, and it could not be kept aside (%s); the task list is not saved",
                     path_.c_str(), error.c_str(), keepError.c_str());
    } else {
      plat::LogWarning(kComponent, "%s: %s; the file is kept as %s", path_.c_str(), error.c_str(),
                       aside.c_str());
    }
  }
  TiXmlDocument doc;
  // Through the suite's guarded reader: a file nested too deep for the
  // parser is refused as damaged (and kept aside below) instead of
  // overflowing the stack at every start.
  if (read) ParseXmlGuarded(doc, bytes, TIXML_ENCODING_UTF8);
  const TiXmlElement* root = read && !doc.Error() ? doc.FirstChildElement() : nullptr;
  // Compares the first 8 characters, the length of kTaskListRoot, so a longer name with that
  // beginning passes too.
  if (!root || root->ValueStr().compare(0, 8, kTaskListRoot) != 0) {
    // A file that is there but cannot be read as a task list is kept aside:
    // the next save would replace it.
    if (read) KeepDamagedFile(doc.Error() ? doc.ErrorDesc() : "not a task list");
    // Categories already in memory are kept on this path; the default one is added only if its
    // name is not yet there.
    CreateCategory(DefaultCategoryName());
    return false;
  }
  // Old categories go only once the file has proved to be a task list; this also stops their
  // workers.
  ClearCategories();
  bool complete = true;
  bool dropped = false;
  for (const TiXmlElement* e = root->FirstChildElement(kCategoryElement); e; e = e->NextSiblingElement()) {
    auto category = std::make_unique<TaskCategory>();
    if (!category->ReadXml(*e)) {
      complete = false;
      break;
    }
    // On refusal the pointer still owns the category, which is destroyed at the end of this round
    // together with any worker ReadXml started.
    if (!AddCategory(category)) dropped = true;
  }
  if (!complete || dropped)
    KeepDamagedFile(complete ? "a category name is used twice; the second is left out"
                             : "an element is not valid; it and what follows are left out");
  // A valid but empty list also gets the default category, and Load still returns true. Categories
  // read before an invalid element are kept beside it.
  if (!complete || categories_.empty()) CreateCategory(DefaultCategoryName());
  return complete;
}

bool CTaskList::Save() {
  if (path_.empty()) return false;
  if (mustNotSave_) {
    plat::LogWarning(kComponent, "%s is not replaced: it could not be read whole nor kept aside",
                     path_.c_str());
    return false;
  }
  XmlOut out;
  out.Open(kTaskListRoot);
  for (const auto& c : categories_) c->WriteXml(out);
  out.Close(kTaskListRoot);
  std::string error;
  if (!plat::WriteFileAtomic(path_, out.Text(), &error)) {
    plat::LogWarning(kComponent, "the task list could not be saved to %s: %s", path_.c_str(), error.c_str());
    return false;
  }
  return true;
}

// Takes the pointer by reference so that ownership passes only on success; after a refusal the
// caller still has the category. Names must match exactly, so two that differ only in case can
// coexist.
bool CTaskList::AddCategory(std::unique_ptr<TaskCategory>& category) {
  if (!category || FindCategory(category->name)) return false;
  categories_.push_back(std::move(category));
  return true;
}

bool CTaskList::CreateCategory(const std::u16string& name) {
  if (FindCategory(name)) return false;
  categories_.push_back(std::make_unique<TaskCategory>(name));
  return true;
}

bool CTaskList::RemoveCategory(TaskCategory* category) {
  auto it = std::find_if(categories_.begin(), categories_.end(),
                         [category](const auto& c) { return c.get() == category; });
  if (it == categories_.end()) return false;
  // Out of the list first, so nothing finds it while its worker stops.
  std::unique_ptr<TaskCategory> doomed = std::move(*it);
  categories_.erase(it);
  doomed.reset();
  return true;
}

TaskCategory* CTaskList::FindCategory(const std::u16string& name) const {
  for (const auto& c : categories_)
    if (c->NameEquals(name)) return c.get();
  return nullptr;
}

TaskCategory* CTaskList::FirstUserCategory() const {
  for (const auto& c : categories_)
    if (c->imported == kUserCategory) return c.get();
  return nullptr;
}

bool CTaskList::Contains(const TaskCategory* category) const {
  return std::any_of(categories_.begin(), categories_.end(),
                     [category](const auto& c) { return c.get() == category; });
}

void CTaskList::ClearCategories() {
  while (!categories_.empty()) {
    // Held in a local that outlives the pop, so the destructor, which may wait for a worker, runs
    // with the category already out of the list.
    std::unique_ptr<TaskCategory> doomed = std::move(categories_.back());
    categories_.pop_back();
  }
}

void CTaskList::MakeUniqueName(std::u16string& name) const {
  std::u16string candidate = name;
  // The number is added to the original name, not to the last try: if "Work" and "Work_0" are
  // taken, the result is "Work_1". A free name stays as it is.
  for (int counter = 0; FindCategory(candidate); ++counter) candidate = name + u"_" + IntToText(counter);
  name = candidate;
}

void CTaskList::RemoveOldTasks(Time now) {
  for (const auto& c : categories_) c->RemoveOldTasks(now);
}

// Null tells the receiver of a worker's notice that the category has gone in the meantime.
TaskCategory* CTaskList::FindBySerial(uint64_t serial) const {
  for (const auto& c : categories_)
    if (c->serial() == serial) return c.get();
  return nullptr;
}

Task* CTaskList::FindTask(int64_t id) const {
  for (const auto& c : categories_)
    if (Task* t = c->FindTask(id)) return t;
  return nullptr;
}

}  // namespace chronotal
