// The generation of Socials state: bumped whenever the key is stored or
// removed, so that loads and syncs started before drop what they bring back.
// Caches of accounts, posts and analytics listen and empty themselves.

export class SocialsGeneration {
  private value = 0;
  private readonly listeners = new Set<(generation: number) => void>();

  get current(): number {
    return this.value;
  }

  reset(): void {
    this.value += 1;
    for (const listener of [...this.listeners]) listener(this.value);
  }

  subscribe(listener: (generation: number) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}
