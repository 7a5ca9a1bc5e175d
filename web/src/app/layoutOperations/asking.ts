// A question the page shows in a dialog and the operation waits for: the
// cell holds it while it is open, and answering closes it.
import { createStateCell, type StateCell } from "../../stores/activation";

export interface Asking<Q, A> {
  question: Q;
  answer(answer: A): void;
}

export interface Asker<Q, A> {
  cell: StateCell<Asking<Q, A> | null>;
  ask(question: Q): Promise<A>;
}

export function createAsker<Q, A>(): Asker<Q, A> {
  const cell = createStateCell<Asking<Q, A> | null>(null);
  const ask = (question: Q) =>
    new Promise<A>((resolve) =>
      cell.update(() => ({
        question,
        answer: (answer: A) => {
          cell.update(() => null);
          resolve(answer);
        },
      })),
    );
  return { cell, ask };
}
