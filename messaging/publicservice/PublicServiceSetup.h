// installPublicService: hands the public-service layer to the client library, which
// cannot reach it itself: the three public-service contents (registered by the
// client's init) and the web page screen's factory. Called once at launch, before
// the kit is initialised; main thread.
#pragma once

void installPublicService();
