/** @file
  Circular doubly linked lists with a sentinel head node.
**/
#include <Base.h>
#include <Library/BaseLib.h>

/**
  Make a list empty: the head points at itself both ways.

  @param[in,out]  ListHead  Head node.

  @return ListHead.
**/
LIST_ENTRY *EFIAPI InitializeListHead(IN OUT LIST_ENTRY *ListHead) {
  ListHead->ForwardLink = ListHead;
  ListHead->BackLink = ListHead;
  return ListHead;
}

/**
  Insert Entry right after the head.

  @param[in,out]  ListHead  Head node.
  @param[in,out]  Entry     Node to insert.

  @return ListHead.
**/
LIST_ENTRY *EFIAPI InsertHeadList(IN OUT LIST_ENTRY *ListHead, IN OUT LIST_ENTRY *Entry) {
  Entry->ForwardLink = ListHead->ForwardLink;
  Entry->BackLink = ListHead;
  Entry->ForwardLink->BackLink = Entry;
  ListHead->ForwardLink = Entry;
  return ListHead;
}

/**
  Insert Entry right before the head, that is at the end of the list.

  @param[in,out]  ListHead  Head node.
  @param[in,out]  Entry     Node to insert.

  @return ListHead.
**/
LIST_ENTRY *EFIAPI InsertTailList(IN OUT LIST_ENTRY *ListHead, IN OUT LIST_ENTRY *Entry) {
  Entry->ForwardLink = ListHead;
  Entry->BackLink = ListHead->BackLink;
  Entry->BackLink->ForwardLink = Entry;
  ListHead->BackLink = Entry;
  return ListHead;
}

/**
  First node of a list.

  @param[in]  List  Head node.

  @return The first node, or List itself when the list is empty.
**/
LIST_ENTRY *EFIAPI GetFirstNode(IN CONST LIST_ENTRY *List) {
  return List->ForwardLink;
}

/**
  Node after Node.

  @param[in]  List  Head node (not used to walk, kept for the interface).
  @param[in]  Node  Current node.

  @return The next node, or List when Node is the last one.
**/
LIST_ENTRY *EFIAPI GetNextNode(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node) {
  (VOID) List;
  return Node->ForwardLink;
}

/**
  Report whether a list has no nodes.

  @param[in]  ListHead  Head node.

  @retval TRUE   The list is empty.
  @retval FALSE  The list has nodes.
**/
BOOLEAN EFIAPI IsListEmpty(IN CONST LIST_ENTRY *ListHead) {
  return (BOOLEAN)(ListHead->ForwardLink == ListHead);
}

/**
  Report whether a walk has come back to the head.

  @param[in]  List  Head node.
  @param[in]  Node  Current node.

  @retval TRUE   Node is the head.
  @retval FALSE  Node is a member.
**/
BOOLEAN EFIAPI IsNull(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node) {
  return (BOOLEAN)(List == Node);
}

/**
  Report whether Node is the last member.

  @param[in]  List  Head node.
  @param[in]  Node  Current node.

  @retval TRUE   Node is a member and the last one.
  @retval FALSE  Otherwise.
**/
BOOLEAN EFIAPI IsNodeAtEnd(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node) {
  return (BOOLEAN)(!IsNull(List, Node) && List->BackLink == Node);
}

/**
  Unlink a node from its list. The node's own links are left as they were.

  @param[in]  Entry  Node to remove.

  @return The node that followed Entry.
**/
LIST_ENTRY *EFIAPI RemoveEntryList(IN CONST LIST_ENTRY *Entry) {
  Entry->ForwardLink->BackLink = Entry->BackLink;
  Entry->BackLink->ForwardLink = Entry->ForwardLink;
  return Entry->ForwardLink;
}
