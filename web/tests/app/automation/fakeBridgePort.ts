// A bridge port that behaves like the core's hand-off: a request can be
// claimed once, answered only after a claim, and only in its epoch.
import type { AutomationAnswer, AutomationBridgePort, AutomationCancel, AutomationStatus } from "../../../src/app/automation/bridgePort";

type Listener<T> = (value: T) => void;

export class FakeBridgePort implements AutomationBridgePort {
  statusValue: AutomationStatus = { enabled: true, ready: false, epoch: 1 };
  readonly claimed = new Set<string>();
  readonly answers: { id: string; epoch: number; answer: AutomationAnswer }[] = [];
  readonly readyCalls: boolean[] = [];
  readonly attention: string[] = [];
  attentionAnswer = false;
  /** Runs while `status()` is in flight, before it answers. */
  duringStatus: (() => void) | null = null;
  readonly #status = new Set<Listener<AutomationStatus>>();
  readonly #request = new Set<Listener<unknown>>();
  readonly #cancel = new Set<Listener<AutomationCancel>>();

  async status() {
    this.duringStatus?.();
    return this.statusValue;
  }
  async setEnabled(enabled: boolean) {
    this.statusValue = { ...this.statusValue, enabled, epoch: this.statusValue.epoch + 1 };
    return this.statusValue;
  }
  async setReady(ready: boolean) {
    this.readyCalls.push(ready);
    this.statusValue = { ...this.statusValue, ready };
    return this.statusValue.epoch;
  }
  async claim(id: string, epoch: number) {
    if (this.claimed.has(id) || epoch !== this.statusValue.epoch) return false;
    this.claimed.add(id);
    return true;
  }
  async respond(id: string, epoch: number, answer: AutomationAnswer) {
    if (!this.claimed.has(id) || epoch !== this.statusValue.epoch) return false;
    this.answers.push({ id, epoch, answer });
    return true;
  }
  async requestAttention(id: string) {
    this.attention.push(id);
    return this.attentionAnswer;
  }
  onStatus = async (listener: Listener<AutomationStatus>) => this.#add(this.#status, listener);
  onRequest = async (listener: Listener<unknown>) => this.#add(this.#request, listener);
  onCancel = async (listener: Listener<AutomationCancel>) => this.#add(this.#cancel, listener);

  #add<T>(set: Set<Listener<T>>, listener: Listener<T>) {
    set.add(listener);
    return () => void set.delete(listener);
  }

  get listenerCount(): number {
    return this.#status.size + this.#request.size + this.#cancel.size;
  }
  emitStatus(status: AutomationStatus) {
    this.statusValue = status;
    for (const l of [...this.#status]) l(status);
  }
  emitRequest(payload: unknown) {
    for (const l of [...this.#request]) l(payload);
  }
  emitCancel(cancel: AutomationCancel) {
    for (const l of [...this.#cancel]) l(cancel);
  }
  answerOf(id: string): AutomationAnswer | undefined {
    return this.answers.find((a) => a.id === id)?.answer;
  }
}
