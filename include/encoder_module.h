/* The sound encoder module interface: what "plugins/oggencoder.so" and
   "plugins/mp3encoder.so" export and what the reader's Ogg and MP3 writers
   call. Plain C; nothing throws across it. Paths are zero-terminated UTF-16.

   openStream creates or replaces the output file and returns a stream
   handle (0 = failure). encodeWav appends the audio of one PCM WAV file
   (16-bit mono, the same rate for every file of a stream) and leaves the
   WAV in place; 0 = success, and -1 also once any write of the stream has
   failed (a full disk). After closeStream the output is complete and closed;
   an output that could not be written whole is removed there, so a caller
   that finds no file knows that the close failed. Streams are independent of each other; quality is 6 (best),
   3 or 0 (smallest).

   encodeSamples appends `count` 16-bit mono samples at `rate` from memory,
   as encodeWav appends a WAV file of the same samples (the same output),
   with the same answers: the reader speaks a sentence into memory and hands
   it over without writing and reading a file. */
#ifndef LECTAVO_ENCODER_MODULE_H
#define LECTAVO_ENCODER_MODULE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*EncoderOpenStreamFn)(const char16_t* outputPath, int quality);
typedef int (*EncoderEncodeWavFn)(const char16_t* wavPath, int stream);
typedef void (*EncoderCloseStreamFn)(int stream);
typedef int (*EncoderEncodeSamplesFn)(const short* samples, int count, int rate, int stream);

#define ENCODER_OPEN_STREAM_EXPORT "openStream"
#define ENCODER_ENCODE_WAV_EXPORT "encodeWav"
#define ENCODER_CLOSE_STREAM_EXPORT "closeStream"
#define ENCODER_ENCODE_SAMPLES_EXPORT "encodeSamples"

#ifdef __cplusplus
}
#endif

#endif
