// velqara-sample: writes a sample fiscal-memory image, journal and TDM
// container (and the key that checks their signatures) into a folder.
//
//   velqara-sample DIR [--days N] [--receipts N] [--items N] [--seed N]
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "sample/sample_generator.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: velqara-sample DIR [--days N] [--receipts N] [--items N] [--seed N]\n"
          "  writes DIR/sample.mf, DIR/sample.mfd, DIR/sample.tdm and DIR/sample_key.txt\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return Usage();
  velqara_sample::SampleOptions options;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc || !velqara_sample::ParseSampleOption(argv[i], argv[i + 1], &options)) {
      return Usage();
    }
  }
  if (mkdir(argv[1], 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "velqara-sample: cannot make %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  velqara_sample::SampleFiles files;
  std::string error;
  if (!velqara_sample::WriteSample(options, argv[1], &files, &error)) {
    fprintf(stderr, "velqara-sample: %s\n", error.c_str());
    return 1;
  }
  printf("%s\n%s\n%s\n%lld commands\n", files.mf.c_str(), files.mfd.c_str(), files.tdm.c_str(),
         static_cast<long long>(files.commandCount));
  return 0;
}
