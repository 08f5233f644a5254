// A way to carry message texts to the native side and back. The client above it owns call ids,
// replies and events; a transport only moves texts.

export interface TransportSink {
  // One message text from the native side.
  message(text: string): void;
  // The channel is gone for good; `reason` says why.
  closed(reason: string): void;
}

export interface Transport {
  // Called once, before the first send.
  start(sink: TransportSink): void;
  send(text: string): void;
}
