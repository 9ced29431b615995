// Placeholders until each operation lands; whoever builds one deletes its placeholder here.

#include "QvlOperations.h"
