// The intelligibility benchmark's sentences: written for this benchmark by
// the project's own developers (no outside corpus). Everyday English of
// varied shape: statements, questions, names, numbers, times and long
// sentences with commas. `heard` is what a listener writes down when the
// text holds numbers; empty when it is the text's own words.
#pragma once

namespace asr {

// Fixed test material, pairing what a voice is given to speak with what it is scored against. The
// benchmark hands text to the engines and later passes heard, or text where heard is empty,
// through asr::Words to get the meant words. A sentence's position matters too: it names the
// utterance's audio file, ties the recognised words back to their sentence and seeds the random
// numbers of the Flite runs. Both members point at string literals, so copying a Sentence copies
// two pointers and no characters.
struct Sentence {
  // Reaches the engines with its digits unexpanded, so how a voice reads 7:15 or 365 is part of
  // what is measured. It is also a tab-separated column of scored.txt, where a tab or line break
  // inside it would split the row.
  const char* text;
  // Must not be null, because the benchmark reads its first character to see whether it is empty.
  // Digits make it necessary, since asr::Words treats them as separators: "There are 365 days in a
  // year." alone would give six meant words, and a perfectly heard "three hundred sixty five"
  // would count as four insertions. Capitals and commas make no difference here, but apostrophes
  // do, as in o'clock.
  const char* heard;
};

// Inserting or reordering entries renumbers those after them, and with the number change their
// file names and Flite's seeds, so earlier figures are no longer strictly comparable. Even an
// entry added at the end moves the sentences that the benchmark appends after these. Numbers are
// spelled without "and", so a voice that says "three hundred and sixty five" is charged one
// insertion if the word is recognised.
inline constexpr Sentence kSentences[] = {
    {"The weather will be cold and windy on Tuesday morning.", ""},
    {"Please call Stella and ask her to bring the tickets.", ""},
    {"Where did you put the keys to the car?", ""},
    {"My train leaves at 7:15 tomorrow evening.", "my train leaves at seven fifteen tomorrow evening"},
    {"She bought 12 eggs, 3 apples and a loaf of bread.",
     "she bought twelve eggs three apples and a loaf of bread"},
    {"Can you tell me how to get to the nearest post office?", ""},
    {"John and Mary moved to Chicago last summer.", ""},
    {"The meeting has been moved to the second floor.", ""},
    {"How much does this blue jacket cost?", ""},
    {"There are 365 days in a year.", "there are three hundred sixty five days in a year"},
    {"The children played in the garden until it got dark.", ""},
    {"Did you remember to turn off the lights?", ""},
    {"Our neighbor Robert fixed the fence on Saturday.", ""},
    {"I would like a cup of coffee with milk, please.", ""},
    {"The river flows slowly past the old stone mill.", ""},
    {"Why is the library closed today?", ""},
    {"Peter has lived in Boston for 20 years.", "peter has lived in boston for twenty years"},
    {"Open the window and let some fresh air in.", ""},
    {"The doctor said that the test results look good.", ""},
    {"Who wrote this letter to the newspaper?", ""},
    {"We need four chairs and a small table for the kitchen.", ""},
    {"The dog ran across the field and jumped over the gate.", ""},
    {"Is it going to rain this afternoon?", ""},
    {"Anna reads a book every week before she goes to sleep.", ""},
    {"The price of gas went up by 10 cents.", "the price of gas went up by ten cents"},
    {"Turn left at the second light and park behind the bank.", ""},
    {"When does the next bus to the airport leave?", ""},
    {"The museum is open from nine to five every day except Monday.", ""},
    {"He lost his wallet somewhere between the station and the hotel.", ""},
    {"Could you speak a little more slowly, please?", ""},
    {"The company hired 150 new workers this spring.",
     "the company hired one hundred fifty new workers this spring"},
    {"Michael plays the piano and his sister sings.", ""},
    {"We watched the sun go down behind the mountains.", ""},
    {"What time does the concert start on Friday?", ""},
    {"The soup is too hot to eat right now.", ""},
    {"Our team won the game by two points in the last minute.", ""},
    {"The farmer sold his corn and potatoes at the market.", ""},
    {"Have you ever seen snow in the desert?", ""},
    {"Please write your name and address on the first page.", ""},
    {"The old bridge was closed for repairs during the winter.", ""},
    {"Linda found a green bottle on the beach near the lighthouse.", ""},
    {"How many students passed the exam this year?", ""},
    {"The baby woke up twice during the night.", ""},
    {"They built a new school next to the hospital.", ""},
    {"I forgot my umbrella at the restaurant yesterday.", ""},
    {"Room 14 is at the end of the hall on the left.", "room fourteen is at the end of the hall on the left"},
    {"When the storm was over, the streets were covered with branches and leaves.", ""},
    {"Thomas asked the waiter for another glass of water.", ""},
    {"Do you know where my brown shoes are?", ""},
    {"The train was late because of heavy snow on the tracks.", ""},
    {"Sarah painted the kitchen walls a bright yellow color.", ""},
    {"It takes about 30 minutes to walk to the city center.",
     "it takes about thirty minutes to walk to the city center"},
    {"The first lesson begins at 8 o'clock sharp.", "the first lesson begins at eight o'clock sharp"},
    {"Although it was late, the shop was still full of people looking for gifts.", ""},
    {"Which road leads to the lake?", ""},
    {"The teacher explained the problem again with a simple example.", ""},
    {"After dinner we sat by the fire and talked about our plans for the holidays.", ""},
    {"George fixed the broken wheel of his bicycle.", ""},
    {"Are you sure this is the right address?", ""},
    {"The small boat drifted slowly toward the rocky shore while the fishermen slept.", ""},
};

}  // namespace asr
