// List: a doubly linked ring of values closed by an end node that carries no value. The end
// node's next link is the first node and its previous link the last, so an empty list is the end
// node linked to itself and no link ever points to a released node.
//
// The list owns its nodes, not what pointer values point to: owners of the pointed-to objects
// pop and delete them before the list is cleared or destroyed.
//
// Iteration idiom:   for (List<T>::Iterator it = list.Begin(); it != list.End(); it++) ...
// Erasing while iterating: list.Erase(it) leaves it on the previous node, so the next step lands
// on the node after the erased one.
#pragma once

#include <new>

#include "game/utils/system/mem.h"
#include "wintypes.h"

template <class T>
class List
{
public:
    struct Node
    {
        T m_data;
        Node* m_prev;
        Node* m_next;
    };

    class Iterator
    {
    public:
        Iterator(Node* node = NULL) : m_node(node) {}

        Iterator& operator=(Node* node)
        {
            ASSERT(node != NULL);
            m_node = node;
            return *this;
        }

        T& operator*() const
        {
            ASSERT(m_node != NULL);
            return m_node->m_data;
        }

        Iterator& operator++()
        {
            ASSERT(m_node != NULL);
            m_node = m_node->m_next;
            return *this;
        }

        Iterator operator++(int)
        {
            ASSERT(m_node != NULL);
            Iterator old = *this;
            m_node = m_node->m_next;
            return old;
        }

        bool operator!=(const Iterator& it) const { return m_node != it.m_node; }
        bool operator==(const Iterator& it) const { return m_node == it.m_node; }

        Node* GetNode() const { return m_node; }

    private:
        Node* m_node;
    };

    // With dwPoolNodeCount above 1 the nodes come from a pool of blocks of that many nodes,
    // otherwise each node is a plain heap allocation.
    explicit List(DWORD dwPoolNodeCount = 1) : m_dwCount(0), m_pFirst(NULL), m_pLast(NULL), m_pEnd(NULL), m_pPool(NULL)
    {
        ASSERT(dwPoolNodeCount > 0);
        if (dwPoolNodeCount > 1)
            m_pPool = TRACKED_NEW ObjectPool<Node>(dwPoolNodeCount);
        m_pEnd = TakeNode(T(), false);
        LinkEmpty();
    }

    ~List()
    {
        Clear();
        ReleaseNode(&m_pEnd, false);
        delete m_pPool;
        m_pPool = NULL;
    }

    List(const List&) = delete;
    List& operator=(const List&) = delete;

    DWORD Count() const { return m_dwCount; }
    bool IsEmpty() const { return m_dwCount == 0; }
    Node* First() const { return m_pFirst; }
    Node* Last() const { return m_pLast; }
    Iterator Begin() const { return Iterator(m_pEnd->m_next); }
    Iterator End() const { return Iterator(m_pEnd); }

    Node* PushBack(const T& value)
    {
        Node* pNode = TakeNode(value, true);
        pNode->m_prev = m_pLast;
        pNode->m_next = m_pEnd;
        if (m_pLast == m_pEnd)
            m_pFirst = pNode;
        else
            m_pLast->m_next = pNode;
        m_pLast = pNode;
        m_pEnd->m_prev = pNode;
        m_pEnd->m_next = m_pFirst;
        return pNode;
    }

    // Links a new node holding value just before node; a null node (or the end node, which
    // stands after the last value) appends.
    Node* InsertBefore(Node* node, const T& value)
    {
        if (!node || node == m_pEnd)
            return PushBack(value);
        Node* pNode = TakeNode(value, true);
        pNode->m_prev = node->m_prev;
        pNode->m_next = node;
        node->m_prev->m_next = pNode;
        node->m_prev = pNode;
        if (node == m_pFirst)
            m_pFirst = pNode;
        return pNode;
    }

    // Both expect a non-empty list; popping an empty one would release the end node.
    T PopBack()
    {
        ASSERT(m_dwCount > 0);
        T value = m_pLast->m_data;
        Erase(m_pLast);
        return value;
    }

    T PopFront()
    {
        ASSERT(m_dwCount > 0);
        T value = m_pFirst->m_data;
        Erase(m_pFirst);
        return value;
    }

    void Erase(Node* node)
    {
        ASSERT(node != NULL);
        ASSERT(node != m_pEnd);
        if (node == m_pFirst)
        {
            if (node->m_next == m_pEnd)
                LinkEmpty();
            else
            {
                m_pFirst = node->m_next;
                m_pFirst->m_prev = m_pEnd;
                m_pEnd->m_next = m_pFirst;
            }
        }
        else if (node == m_pLast)
        {
            m_pLast = node->m_prev;
            m_pLast->m_next = m_pEnd;
            m_pEnd->m_prev = m_pLast;
        }
        else
        {
            node->m_prev->m_next = node->m_next;
            node->m_next->m_prev = node->m_prev;
        }
        ReleaseNode(&node, true);
    }

    // Erases the node under it and leaves it on the previous node (the end node when the first
    // value was erased); on the end node nothing happens.
    void Erase(Iterator& it)
    {
        Node* pNode = it.GetNode();
        if (pNode == m_pEnd)
            return;
        Node* pPrev = pNode->m_prev;
        Erase(pNode);
        it = pPrev;
    }

    void Clear()
    {
        if (m_dwCount == 0)
            return;
        Node* pNode = m_pFirst;
        while (pNode != m_pEnd)
        {
            Node* pNext = pNode->m_next;
            ReleaseNode(&pNode, true);
            pNode = pNext;
        }
        LinkEmpty();
    }

private:
    void LinkEmpty()
    {
        m_pFirst = m_pEnd;
        m_pLast = m_pEnd;
        m_pEnd->m_prev = m_pEnd;
        m_pEnd->m_next = m_pEnd;
    }

    Node* TakeNode(const T& value, bool bCounted)
    {
        Node* pNode = m_pPool ? new (m_pPool->Alloc()) Node{value, NULL, NULL} : new Node{value, NULL, NULL};
        if (bCounted)
            m_dwCount++;
        return pNode;
    }

    void ReleaseNode(Node** node, bool bCounted)
    {
        ASSERT(node != NULL);
        ASSERT(*node != NULL);
        if (m_pPool)
        {
            (*node)->~Node();
            m_pPool->Free(*node);
        }
        else
            delete *node;
        *node = NULL;
        if (bCounted)
            m_dwCount--;
    }

    DWORD m_dwCount;
    Node* m_pFirst;
    Node* m_pLast;
    Node* m_pEnd;
    ObjectPool<Node>* m_pPool;
};
