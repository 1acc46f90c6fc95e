// Feeds the server's fragmented MP4 into the video element through Media
// Source Extensions, so that the element's time is the recording's: each
// stream starts at a key frame, placed at its offset after the first frame.
// Seeking within what arrived needs nothing from the server.

// Ahead of the playhead this much is enough; more waits, and so does the
// server's work for this viewer.
const AHEAD_S = 30;
const BEHIND_S = 60;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function findBox(bytes, name) {
  const code = [...name].map((c) => c.charCodeAt(0));
  for (let i = 4; i + 4 <= bytes.length; i++) {
    if (bytes[i] === code[0] && bytes[i + 1] === code[1] && bytes[i + 2] === code[2] && bytes[i + 3] === code[3]) return i;
  }
  return -1;
}

// The codecs string from the stream's first box: "avc1.64001e,mp4a.40.2".
export function codecsOf(bytes) {
  const avcC = findBox(bytes, 'avcC');
  if (avcC < 0) return null;
  const hex = (b) => b.toString(16).padStart(2, '0');
  const video = `avc1.${hex(bytes[avcC + 5])}${hex(bytes[avcC + 6])}${hex(bytes[avcC + 7])}`;
  return findBox(bytes, 'mp4a') >= 0 ? `${video},mp4a.40.2` : video;
}

export class StreamFeed {
  constructor(video, durationS) {
    this.video = video;
    this.source = new MediaSource();
    this.opened = new Promise((done) => this.source.addEventListener('sourceopen', done, { once: true }));
    video.src = URL.createObjectURL(this.source);
    this.durationS = durationS;
    this.buffer = null;
    this.controller = null;
    this.ended = false;
  }

  idle() {
    return this.buffer && this.buffer.updating
      ? new Promise((done) => this.buffer.addEventListener('updateend', done, { once: true }))
      : Promise.resolve();
  }

  async append(chunk) {
    await this.idle();
    try {
      this.buffer.appendBuffer(chunk);
    } catch (e) {
      if (e.name !== 'QuotaExceededError') throw e;
      await this.trim();
      await this.idle();
      this.buffer.appendBuffer(chunk);
    }
    await this.idle();
  }

  async trim() {
    const behind = this.video.currentTime - BEHIND_S;
    if (behind > 0) { this.buffer.remove(0, behind); await this.idle(); }
  }

  // Seconds buffered after the playhead, or after the start of the stream
  // that fills in ahead of it.
  aheadS(startS) {
    const from = Math.max(this.video.currentTime, startS);
    const b = this.video.buffered;
    for (let i = 0; i < b.length; i++) if (from >= b.start(i) - 0.5 && from <= b.end(i)) return b.end(i) - from;
    return 0;
  }

  // Streams `url`, whose first frame lies at `startS` on the element's time.
  async load(url, startS) {
    this.controller?.abort();
    const controller = new AbortController();
    this.controller = controller;
    await this.opened;
    if (this.source.duration !== this.durationS && !this.buffer) this.source.duration = this.durationS;
    if (this.buffer) {
      await this.idle();
      this.buffer.abort();
    }
    const response = await fetch(url, { signal: controller.signal });
    if (!response.ok) throw new Error((await response.json().catch(() => ({}))).error || response.statusText);
    const reader = response.body.getReader();
    let pending = new Uint8Array(0);
    for (;;) {
      const { done, value } = await reader.read();
      if (controller.signal.aborted) return;
      if (done) break;
      if (!this.buffer) {
        pending = new Uint8Array([...pending, ...value]);
        const codecs = codecsOf(pending);
        if (!codecs || findBox(pending, 'moof') < 0) continue;
        this.buffer = this.source.addSourceBuffer(`video/mp4; codecs="${codecs}"`);
      }
      const chunk = pending.length ? pending : value;
      pending = new Uint8Array(0);
      if (this.buffer.timestampOffset !== startS) {
        await this.idle();
        this.buffer.timestampOffset = startS;
      }
      await this.append(chunk);
      while (this.aheadS(startS) > AHEAD_S && !controller.signal.aborted) await sleep(250);
    }
  }

  close() {
    this.controller?.abort();
    URL.revokeObjectURL(this.video.src);
  }
}
